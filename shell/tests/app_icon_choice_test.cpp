// The app icon choice: names, the "app-icon" file's round trip, applying a family to the main
// window and the tray, restoring at start, and the failures that change nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "huddle_test_support.h"
#include "app/app_icon.h"
#include "app/app_icon_family.h"
#include "tray/tray.h"
#include "tray/tray_state.h"
#include "window/fake_shell.h"

namespace qv::app_icon {
namespace {

using qv::testing::read_file;
using qv::testing::write_file;

// Matching is on the whole string, with no trimming or case folding, so "inky" is not taken for
// "ink". The positions 0 to 3 are the numbers that current_app_icon() holds and window_image()
// takes.
TEST(AppIconNames, ExactNamesOnly) {
  EXPECT_EQ(find_family("signal"), 0u);
  EXPECT_EQ(find_family("ink"), 1u);
  EXPECT_EQ(find_family("paper"), 2u);
  EXPECT_EQ(find_family("monogram"), 3u);
  for (const char* name : {"Signal", " ink", "monogram\n", "", "inky", "PAPER"}) {
    EXPECT_EQ(find_family(name), std::nullopt) << name;
  }
}

// Unlike find_family, saved_family drops white space around the text before matching, so "ink\r\n"
// gives 1. White space inside the text, a byte order mark and a NUL are not dropped and spoil the
// match. The NUL case gives its length, 4, because a plain literal would end at the NUL and test
// "ink" again.
TEST(AppIconFile, WhatARestoreTakesFromTheText) {
  const std::vector<std::pair<std::string, std::optional<unsigned>>> cases = {
      {"ink", 1u},
      {"ink\r\n", 1u},
      {" \tpaper\n", 2u},
      {"monogram\xC2\xA0", 3u},  // a no-break space is white space too
      {"signal", std::nullopt},   // the starting family: nothing to do
      {"Ink", std::nullopt},
      {"inky", std::nullopt},
      {"", std::nullopt},
      {"ink paper", std::nullopt},
      {"\xEF\xBB\xBFink", std::nullopt},
      {"ink\xFF", std::nullopt},  // not UTF-8
      {std::string("ink\0", 4), std::nullopt},
  };
  for (const auto& [text, family] : cases) {
    // Names the failing text, since all cases share one expectation.
    SCOPED_TRACE(text);
    EXPECT_EQ(saved_family(text), family);
  }
}

TEST(AppIconImages, EveryFamilyHasItsWindowImage) {
  for (unsigned family = 0; family < 4; ++family) {
    const auto image = window_image(family);
    ASSERT_TRUE(image) << family;
    EXPECT_EQ(image->width, 512);
    EXPECT_EQ(image->height, 512);
    // Four bytes a pixel without row padding: 512 * 512 * 4 = 1,048,576.
    EXPECT_EQ(image->rgba.size(), 512u * 512u * 4u);
  }
  // Guards against every number answering with the same picture, which the size checks above would
  // accept.
  EXPECT_NE(window_image(1)->rgba, window_image(2)->rgba);
}

// Gives each test a fake shell with a main window and a tray. The current family is process-wide
// rather than part of the App, so it is put back to 0 both before and after each test; otherwise a
// choice made here would leak into the next test.
class AppIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    current_app_icon().store(0);
    tray_->hooks = std::make_shared<tray::TrayHooks>();
    app_.manage(tray_);
    ASSERT_TRUE(shell_->create_window({.label = "main", .url = "quorvane://localhost/index.html"}));
    ASSERT_TRUE(shell_->create_tray({.id = "quorvane"}));
    // Forgets whatever the set-up recorded, so that tray_rebuilt() sees only what the test itself
    // causes.
    shell_->calls.clear();
  }
  void TearDown() override { current_app_icon().store(0); }

  // Searches the whole call record, so it stays true once the image has been set. A test that
  // checks a second step has to clear the record first.
  bool tray_rebuilt() const {
    return std::find(shell_->calls.begin(), shell_->calls.end(), "set_tray_image") != shell_->calls.end();
  }
  // Needs the main window to exist, so it can't be used after destroy("main").
  const std::optional<window::Image>& main_icon() const { return shell_->windows.at("main").icon; }

  QTemporaryDir dir_;
  // Built from dir_, which must therefore be declared first. The fixture doesn't create the folder
  // in between; saving has to.
  std::string file_ = dir_.path().toStdString() + "/app.quorvane.desktop/app-icon";
  std::shared_ptr<window::FakeShell> shell_ = std::make_shared<window::FakeShell>();
  std::shared_ptr<tray::TrayState> tray_ = std::make_shared<tray::TrayState>();
  window::App app_{shell_};
};

// The file holds the bare name without a line end, hence five bytes.
TEST_F(AppIconTest, ChoosingPaperSavesFiveBytesAndAppliesIt) {
  ASSERT_TRUE(set_app_icon(app_, "paper", file_));
  EXPECT_EQ(read_file(file_), "paper");
  EXPECT_EQ(current_app_icon().load(), 2);
  ASSERT_TRUE(main_icon());
  EXPECT_EQ(main_icon()->rgba, window_image(2)->rgba);
  EXPECT_TRUE(tray_rebuilt());
  EXPECT_EQ(shell_->tray->image.rgba, tray::tray_image(0).rgba);  // the tray took paper's image

  // The same family again rewrites and reapplies.
  std::filesystem::remove(file_);
  // Without this the first choice's set_tray_image would satisfy the last check.
  shell_->calls.clear();
  ASSERT_TRUE(set_app_icon(app_, "paper", file_));
  EXPECT_EQ(read_file(file_), "paper");
  EXPECT_TRUE(tray_rebuilt());
}

TEST_F(AppIconTest, UnknownNamesChangeNothing) {
  // Starts from ink, not the default, so that "unchanged" can be told apart from "reset to
  // signal".
  ASSERT_TRUE(set_app_icon(app_, "ink", file_));
  shell_->calls.clear();
  for (const char* name : {"Signal", " ink", "monogram\n"}) {
    const Result<> result = set_app_icon(app_, name, file_);
    ASSERT_FALSE(result);
    // The refused name is quoted as it came, so the last case has a line end before the full stop.
    EXPECT_EQ(result.error(), std::string("Quorvane has no app icon called ") + name + ".");
  }
  EXPECT_EQ(current_app_icon().load(), 1);
  EXPECT_EQ(read_file(file_), "ink");
  EXPECT_TRUE(shell_->calls.empty());
}

TEST_F(AppIconTest, AFileThatCannotBeWrittenChangesNothing) {
  std::filesystem::create_directories(file_);  // a folder stands where the file should be
  // The save comes before anything is applied, so its failure leaves the family at 0 and the
  // window and tray untouched. Error 21 is EISDIR on Linux.
  const Result<> result = set_app_icon(app_, "monogram", file_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Couldn't save your app icon: Is a directory (os error 21)");
  EXPECT_EQ(current_app_icon().load(), 0);
  EXPECT_FALSE(main_icon());
  EXPECT_FALSE(tray_rebuilt());
}

TEST_F(AppIconTest, AnUnknownDataFolderStillApplies) {
  // With no path there is nowhere to save, which counts as success and not as an error.
  ASSERT_TRUE(set_app_icon(app_, "ink", std::nullopt));
  EXPECT_EQ(current_app_icon().load(), 1);
  EXPECT_TRUE(main_icon());
}

TEST_F(AppIconTest, WithoutAMainWindowOrTrayTheFamilyStillChanges) {
  shell_->destroy("main");
  shell_->remove_tray();
  ASSERT_TRUE(set_app_icon(app_, "ink", file_));
  EXPECT_EQ(current_app_icon().load(), 1);
}

TEST_F(AppIconTest, RestoreTable) {
  struct Case {
    const char* name;
    std::function<void(const std::string& file)> arrange;
    std::uint8_t family;
  };
  auto with = [](std::string text) {
    // Captures the text by value, because the closure runs long after this call's parameter is
    // gone.
    return [text](const std::string& file) {
      std::filesystem::create_directories(std::filesystem::path(file).parent_path());
      write_file(file, text);
    };
  };
  const std::vector<Case> cases = {
      {"no file", [](auto&) {}, 0},
      {"ink with a line end", with("ink\r\n"), 1},
      {"monogram", with("monogram"), 3},
      {"Ink", with("Ink"), 0},
      {"signal", with("signal"), 0},
      {"not UTF-8", with("paper\xC3"), 0},
      {"a folder in the file's place",
       [](const std::string& file) { std::filesystem::create_directories(file); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the folder too, so that each case starts without a file and a folder left in its
    // place can't affect a later one.
    std::filesystem::remove_all(std::filesystem::path(file_).parent_path());
    current_app_icon().store(0);
    // An icon left by an earlier restored family would make the has_value() check below fail for
    // family 0.
    shell_->windows.at("main").icon.reset();
    shell_->calls.clear();
    c.arrange(file_);
    restore_app_icon(app_, file_);
    EXPECT_EQ(current_app_icon().load(), c.family);
    // Only a restored family touches the window and the tray.
    EXPECT_EQ(main_icon().has_value(), c.family != 0);
    EXPECT_EQ(tray_rebuilt(), c.family != 0);
  }
}

TEST(AppIconCommands, ThroughTheTableAndBackAtTheNextStart) {
  // Redirects the user's folders for the whole test; the commands and the last restore are given
  // no path and find the file there themselves.
  qv::testing::TemporaryUserFolders folders;
  auto shell = std::make_shared<window::FakeShell>();
  window::App app(shell);
  app.manage(std::make_shared<tray::TrayState>());
  commands::CommandRegistry registry;
  commands::register_all_commands(registry);
  auto call = [&](const std::string& name, Json args = Json::object()) {
    return qv::testing::call_command(app, registry, name, std::move(args));
  };
  current_app_icon().store(0);
  EXPECT_EQ(call("app_icon").value(), "signal");
  EXPECT_EQ(call("set_app_icon", {{"name", "monogram"}}).value(), nullptr);
  EXPECT_EQ(call("app_icon").value(), "monogram");
  EXPECT_EQ(read_file(folders.config() + "/app.quorvane.desktop/app-icon"), "monogram");
  EXPECT_EQ(call("set_app_icon", {{"name", "Paper"}}).error(), "Quorvane has no app icon called Paper.");
  // rfind from position 0 is a "starts with" test; the rest of the message is left open.
  EXPECT_EQ(call("set_app_icon", {{"name", 2}}).error().rfind("invalid args `name` for command `set_app_icon`: ", 0), 0u);

  current_app_icon().store(0);  // a new run starts at signal
  restore_app_icon(app);
  EXPECT_EQ(call("app_icon").value(), "monogram");
  // This test has no fixture to reset the process-wide family for it.
  current_app_icon().store(0);
}

}  // namespace
}  // namespace qv::app_icon
