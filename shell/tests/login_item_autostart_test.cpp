// Opening at login as an XDG autostart entry: the Exec line's quoting, turning it on and off,
// reading the state (missing, withdrawn with Hidden=true, not a file, unreadable folder), and the
// commands' answers and sentences.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>

#include "huddle_test_support.h"
#include "app/login_item.h"
#include "platform/folders.h"
#include "tray/tray_state.h"
#include "window/fake_shell.h"

namespace qv::login_item {
namespace {

using platform::AutostartEntry;
using qv::testing::read_file;
using qv::testing::write_file;

TEST(AutostartExec, ArgumentsQuotedOnlyWhereTheDesktopWouldReadThemSpecially) {
  struct Case {
    std::string argument;
    // Asks for quotes even where the text wouldn't need them, as for the plain path in the second
    // row.
    bool always;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"--at-login", false, "--at-login"},
      {"/opt/Quorvane/quorvane", true, R"("/opt/Quorvane/quorvane")"},
      {"/home/ana/My Apps/quorvane", false, R"("/home/ana/My Apps/quorvane")"},
      {"", false, R"("")"},
      {R"(/a"b)", true, R"("/a\"b")"},
      {"/a`b$c", true, R"("/a\`b\$c")"},
      {R"(/a\b)", true, R"("/a\\b")"},
      {"/100%/q", true, R"("/100%%/q")"},
      {"50%", false, "50%%"},
      {"a;b", false, R"("a;b")"},
      {"it's", false, R"("it's")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(platform::exec_argument(c.argument, c.always), c.expected);
  }
}

// GoogleTest builds a new fixture for each test, so each one starts with its own empty temporary
// folder.
class Autostart : public ::testing::Test {
 protected:
  AutostartEntry entry(const std::string& program = "/opt/Quorvane/quorvane") {
    return AutostartEntry(folder_, "quorvane.desktop", "Quorvane", program, {"--at-login"});
  }
  std::string file() const { return folder_ + "/quorvane.desktop"; }

  // Must be declared before folder_: members are initialized in declaration order and folder_ is
  // built from this path. Only the temporary folder itself exists at first; config and autostart
  // below it don't.
  QTemporaryDir dir_;
  std::string folder_ = dir_.path().toStdString() + "/config/autostart";
};

TEST_F(Autostart, TurningOnWritesTheEntryAndCreatesTheFolder) {
  // The path holds one backslash. Quoting makes it two and the string-value escape four, which the
  // expected literal below has to spell as eight. The blank in the path needs nothing but the
  // quotes.
  auto item = entry("/home/ana/My Apps/quo\\rvane");
  ASSERT_TRUE(item.enable());
  // The string-value escape doubles the backslash that quoting already doubled.
  EXPECT_EQ(read_file(file()), "[Desktop Entry]\n"
                               "Type=Application\n"
                               "Name=Quorvane\n"
                               "Exec=\"/home/ana/My Apps/quo\\\\\\\\rvane\" --at-login\n"
                               "Terminal=false\n");
  EXPECT_EQ(item.is_enabled().value(), true);
  EXPECT_EQ(set_login_item(item, true).value(), true);  // on again: rewritten, still on
}

// The state has three values: true, false and null, where null means that it couldn't be found
// out.
TEST_F(Autostart, StateTable) {
  struct Case {
    const char* name;
    // Prepares the disk for one row; the folder and the entry's file are passed in because either
    // may be missing or be of the wrong kind.
    std::function<void(const std::string& folder, const std::string& file)> arrange;
    Json state;
  };
  const std::vector<Case> cases = {
      {"no autostart folder yet", [](auto&, auto&) {}, false},
      {"folder without the entry", [](auto& folder, auto&) { std::filesystem::create_directories(folder); }, false},
      {"entry of another program's path still counts",
       [](auto& folder, auto& file) {
         std::filesystem::create_directories(folder);
         // The entry's presence decides, not its Exec line, so a program that has moved still
         // finds opening at login turned on.
         write_file(file, "[Desktop Entry]\nType=Application\nExec=/usr/bin/other\n");
       },
       true},
      {"withdrawn",
       [](auto& folder, auto& file) {
         std::filesystem::create_directories(folder);
         write_file(file, "[Desktop Entry]\nExec=q\nHidden=true\n");
       },
       false},
      {"withdrawn, spaced",
       [](auto& folder, auto& file) {
         std::filesystem::create_directories(folder);
         // Carriage returns and blanks around the equals sign must not hide the key.
         write_file(file, "[Desktop Entry]\r\nExec=q\r\nHidden = true\r\n");
       },
       false},
      {"Hidden=false",
       [](auto& folder, auto& file) {
         std::filesystem::create_directories(folder);
         write_file(file, "[Desktop Entry]\nHidden=false\n");
       },
       true},
      {"Hidden=true in another group only",
       [](auto& folder, auto& file) {
         std::filesystem::create_directories(folder);
         // Hidden counts only within the [Desktop Entry] group, so reading has to stop paying
         // attention to it once another group begins.
         write_file(file, "[Desktop Entry]\nExec=q\n[Desktop Action x]\nHidden=true\n");
       },
       true},
      {"a localized or commented key is another key",
       [](auto& folder, auto& file) {
         std::filesystem::create_directories(folder);
         // The key has to match as a whole: neither the commented line nor the one with a language
         // suffix withdraws the entry.
         write_file(file, "[Desktop Entry]\n# Hidden=true\nHidden[de]=true\n");
       },
       true},
      {"a folder in the entry's place is no entry",
       [](auto&, auto& file) { std::filesystem::create_directories(file); }, false},
      {"the autostart folder is a file: can't be read",
       [](auto& folder, auto&) {
         // Only the parent is created, then a file takes the autostart folder's own name. Looking
         // up the entry below it fails for a reason other than absence, and that must give null,
         // not false.
         std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
         write_file(folder, "");
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one fixture, so whatever the previous row left behind has to go first.
    std::filesystem::remove_all(dir_.path().toStdString() + "/config");
    c.arrange(folder_, file());
    EXPECT_EQ(login_item_enabled(entry()), c.state);
  }
}

TEST_F(Autostart, TurningOnAWithdrawnEntryOverwritesIt) {
  std::filesystem::create_directories(folder_);
  // The file exists but is withdrawn, so turning on can't stop at finding it there.
  write_file(file(), "[Desktop Entry]\nExec=/old/path\nHidden=true\n");
  auto item = entry();
  EXPECT_EQ(item.is_enabled().value(), false);
  EXPECT_EQ(set_login_item(item, true).value(), true);
  // The whole file is the new text: neither the old Exec path nor the Hidden line is merged into
  // it.
  EXPECT_EQ(read_file(file()), item.entry_text());
}

TEST_F(Autostart, TurningOffRemovesTheEntryAndFailsWhenThereIsNone) {
  auto item = entry();
  ASSERT_TRUE(item.enable());
  EXPECT_EQ(set_login_item(item, false).value(), false);
  EXPECT_FALSE(std::filesystem::exists(file()));
  // Turning off twice is an error, not a silent success: removing the missing file fails, and the
  // system's message and number are added to the sentence.
  const auto again = set_login_item(item, false);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "Couldn't change opening at login: No such file or directory (os error 2)");
}

TEST_F(Autostart, AFolderThatCannotBeMadeFailsTheChange) {
  std::filesystem::create_directories(std::filesystem::path(folder_).parent_path());
  // A file already has the folder's name, so creating the folder fails before any entry is
  // written.
  write_file(folder_, "not a folder");
  auto item = entry();
  const auto on = set_login_item(item, true);
  ASSERT_FALSE(on);
  EXPECT_TRUE(on.error().starts_with("Couldn't change opening at login: ")) << on.error();
  // Both numbers are right on Linux: 17 says that the name already exists and 20 that it isn't a
  // folder. Which one comes back depends on the step that notices the file.
  EXPECT_TRUE(on.error().ends_with(" (os error 17)") || on.error().ends_with(" (os error 20)")) << on.error();
}

TEST_F(Autostart, AnUnknownFolderFailsEverything) {
  // Without a folder there is no path to try, so a change fails with a fixed text that carries no
  // system error number, and the state is null.
  AutostartEntry item(std::nullopt, "quorvane.desktop", "Quorvane", "/q", {"--at-login"});
  EXPECT_EQ(set_login_item(item, true).error(), "Couldn't change opening at login: unknown path");
  EXPECT_EQ(login_item_enabled(item), nullptr);
}

TEST(LoginItemCommands, ThroughTheTableWithTheRunningProgram) {
  qv::testing::TemporaryUserFolders folders;
  auto shell = std::make_shared<window::FakeShell>();
  window::App app(shell);
  app.manage(std::make_shared<tray::TrayState>());
  commands::CommandRegistry registry;
  commands::register_all_commands(registry);
  // Sends each call through the registry as the page would, so argument decoding and error
  // sentences are tested along with the login item itself.
  auto call = [&](const std::string& name, Json args = Json::object()) {
    return qv::testing::call_command(app, registry, name, std::move(args));
  };
  const std::string file = folders.config() + "/autostart/quorvane.desktop";

  EXPECT_EQ(call("login_item_state").value(), false);
  EXPECT_EQ(call("login_item_set", {{"on", true}}).value(), true);
  const auto text = read_file(file);
  ASSERT_TRUE(text);
  // The running program here is the test executable, so its path is looked up rather than written
  // out. The line break at the end of the searched text shows that nothing follows --at-login.
  EXPECT_NE(text->find("Exec=\"" + platform::executable_path().value() + "\" --at-login\n"), std::string::npos) << *text;
  EXPECT_EQ(call("login_item_state").value(), true);
  EXPECT_EQ(call("login_item_set", {{"on", false}}).value(), false);
  EXPECT_EQ(call("login_item_set", {{"on", false}}).error(),
            "Couldn't change opening at login: No such file or directory (os error 2)");
  // rfind with position 0 can match only at the very start, so 0 means that the message begins
  // with this text. What follows is the decoder's own wording and is left open.
  EXPECT_EQ(call("login_item_set", {{"on", "yes"}}).error().rfind("invalid args `on` for command `login_item_set`: ", 0),
            0u);
  // A missing argument is an error too and isn't taken as false, which would turn opening at login
  // off.
  EXPECT_EQ(call("login_item_set").error(),
            "invalid args `on` for command `login_item_set`: command login_item_set missing required key on");
}

}  // namespace
}  // namespace qv::login_item
