// Huddle windows over the recording shell: which requests open one, its label, place, size and
// settings, its title, the remembered geometry through moves, resizes and destruction, and the
// huddle commands.
#include <gtest/gtest.h>

#include <filesystem>

#include "huddle_test_support.h"
#include "huddle_window/huddle_window.h"
#include "app/main_window.h"
#include "tray/tray_state.h"
#include "window/fake_shell.h"

namespace qv::huddle {
namespace {

using qv::testing::read_file;
using qv::testing::write_file;
using window::FakeShell;
using window::NewWindowAnswer;
using window::WindowEvent;

// Drives the huddle window code over a FakeShell that holds its windows in memory. A request from
// "main" goes through on_new_window, which places the new window by the remembered geometry or by
// the main window. Moves and resizes reach on_huddle_window_event through the shell's event
// handler and update huddles_.geometry, and the destruction of a huddle window writes that value
// to path_. The tests share this wiring but no state, except that the last one uses the real
// startup code and command table instead of the fixture.
class HuddleWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder above the file does not exist at first, so a save has to create it. Tests that
    // write the file themselves must create the folder beforehand.
    huddles_.geometry_path = [this]() -> std::optional<std::string> { return path_; };
    huddles_.diagnostic = [this](const std::string& line) { lines_.push_back(line); };
    marks_.diagnostic = [this](const std::string& line) { lines_.push_back(line); };
    // Events of all windows, main included, arrive at this one function, so it has to tell them
    // apart by label.
    shell_->set_window_event_handler([this](const std::string& label, WindowEvent& event) {
      on_huddle_window_event(app_, huddles_, label, event);
    });
    // Two monitors at scale 2; the main window on the first one.
    shell_->monitor_list = {{"left", {0, 0, 3840, 2160}, {0, 0, 3840, 2080}, 2},
                            {"right", {3840, 0, 2560, 2000}, {3840, 0, 2560, 2000}, 2}};
    window::WindowOptions main{.label = "main", .url = "quorvane://localhost/index.html"};
    // marks_ goes along because an overlay is asked for with the same about:blank request as a
    // huddle; the handler has to decide between the two.
    main.on_new_window = [this](const window::NewWindowRequest& request) {
      return on_new_window(app_, huddles_, marks_, request);
    };
    ASSERT_TRUE(shell_->create_window(main));
    auto& w = shell_->windows.at("main");
    // The position and size below are physical pixels, which the scale divides: 200 / 2 = 100 and
    // 2400 / 2 = 1200.
    w.scale = 2;
    w.outer_position = {200, 200};
    w.outer_size = {2400, 1600};
  }

  NewWindowAnswer open(const std::string& url = "about:blank") { return shell_->request_new_window("main", url); }
  // Hands out the shell's own entry, so a test changes a window by assigning to its fields. The
  // huddle code learns of the change only when an event is fired or it queries the window.
  FakeShell::Window& window(const std::string& label) { return shell_->windows.at(label); }
  void fire(const std::string& label, WindowEvent::Kind kind) { shell_->fire(label, {kind}); }

  QTemporaryDir dir_;
  // Must stay below dir_, and app_ below shell_: members are initialised in the order of
  // declaration, and each of these initialisers uses the earlier member.
  std::string path_ = dir_.path().toStdString() + "/app.quorvane.desktop/huddle-window.json";
  std::shared_ptr<FakeShell> shell_ = std::make_shared<FakeShell>();
  window::App app_{shell_};
  HuddleWindows huddles_;
  screen_marks::ScreenMarks marks_;
  std::vector<std::string> lines_;
};

// The URL is compared exactly, so a fragment, a query, a trailing slash or capitals are each
// enough for a refusal.
TEST_F(HuddleWindowsTest, OnlyAboutBlankOpensAWindow) {
  for (const char* url : {"about:blank#frag", "about:blank?x", "ABOUT:BLANK", "about:blank/", "", "about:srcdoc",
                          "https://example.com/", "quorvane://localhost/index.html", "javascript:void(0)"}) {
    EXPECT_EQ(open(url), NewWindowAnswer::Deny) << url;
  }
  EXPECT_EQ(shell_->window_labels(), std::vector<std::string>{"main"});
  EXPECT_FALSE(huddles_.geometry.loaded());  // nothing was read for a refused request
  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  EXPECT_TRUE(shell_->has_window("huddle-1"));  // refused requests used no number
}

TEST_F(HuddleWindowsTest, FirstWindowBesideTheMainWindowWithItsSettings) {
  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  const auto& options = window("huddle-1").options;
  EXPECT_EQ(options.url, "about:blank");
  ASSERT_TRUE(options.opened_from.has_value());
  EXPECT_EQ(options.opened_from->opener, "main");
  // Main is (100, 100) 1200 x 800 in logical pixels: right edge 40 in, top 72 down.
  EXPECT_EQ(options.inner_size, (window::Size{760, 540}));
  // From the right edge at 100 + 1200 = 1300: 1300 - 40 - 760 = 500, and from the top 100 + 72 =
  // 172.
  EXPECT_EQ(options.position, (window::Position{500, 172}));
  EXPECT_EQ(options.min_inner_size, (window::Size{380, 300}));
  EXPECT_EQ(options.title, "Huddle");
  EXPECT_TRUE(options.visible && options.focused && options.focusable && options.decorations && options.resizable);
  EXPECT_TRUE(options.maximizable && options.minimizable && options.closable);
  EXPECT_FALSE(options.always_on_top || options.content_protected || options.transparent || options.skip_taskbar);
  EXPECT_TRUE(options.on_title_changed);
  EXPECT_FALSE(options.on_new_window);  // a huddle page opens nothing itself

  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  EXPECT_TRUE(shell_->has_window("huddle-2"));
  EXPECT_TRUE(lines_.empty());
}

TEST_F(HuddleWindowsTest, HiddenMinimisedOrUnreadableMainWindowGivesNoReference) {
  struct Case {
    const char* name;
    std::function<void(FakeShell::Window&)> change;
  };
  const std::vector<Case> cases = {
      {"hidden", [](FakeShell::Window& w) { w.visible = false; }},
      {"minimised", [](FakeShell::Window& w) { w.minimized = true; }},
      {"queries fail", [](FakeShell::Window& w) { w.queries_fail = true; }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole window is copied and put back after the case, so one case's change does not leak
    // into the next. The huddle windows stay open, which is why the expected number goes up.
    FakeShell::Window saved = window("main");
    c.change(window("main"));
    // With no reference the sum starts from the monitor's right edge: 1920 - 40 - 760 = 1120, and
    // 0 + 72 = 72.
    ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
    // Top right of the first monitor's work area (0, 0, 1920, 1040).
    EXPECT_EQ(window("huddle-" + std::to_string(++n)).options.position, (window::Position{1120, 72}));
    window("main") = saved;
  }
}

TEST_F(HuddleWindowsTest, NoMonitorsOpensAt120) {
  // A monitor list that can't be read counts as an empty one. The main window is still visible
  // here, but without any work area it is not used as a reference.
  shell_->monitors_fail = true;
  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  EXPECT_EQ(window("huddle-1").options.position, (window::Position{120, 120}));
  EXPECT_EQ(window("huddle-1").options.inner_size, (window::Size{760, 540}));
}

TEST_F(HuddleWindowsTest, TheFileIsReadOnceAtTheFirstRequest) {
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
  write_file(path_, "[2000, 100, 900, 600]");  // on the right monitor (logical 1920..3200)
  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  EXPECT_EQ(window("huddle-1").options.position, (window::Position{2000, 100}));
  EXPECT_EQ(window("huddle-1").options.inner_size, (window::Size{900, 600}));

  // This text is valid and would give another place and size, so the unchanged answer below can
  // only come from memory.
  write_file(path_, "[10, 10, 500, 400]");
  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  EXPECT_EQ(window("huddle-2").options.position, (window::Position{2000, 100}));  // not read again
}

TEST_F(HuddleWindowsTest, ABrokenFileMeansNothingRememberedAndStaysUntouched) {
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
  write_file(path_, R"({"x":1,"y":2,"width":800})");
  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  EXPECT_EQ(window("huddle-1").options.position, (window::Position{500, 172}));
  EXPECT_EQ(window("huddle-1").options.inner_size, (window::Size{760, 540}));
  // Destruction is the moment a remembered place gets written. A text that could not be read left
  // nothing to remember, so there is no value to put over it.
  ASSERT_TRUE(shell_->destroy("huddle-1"));
  EXPECT_EQ(read_file(path_), R"({"x":1,"y":2,"width":800})");
}

TEST_F(HuddleWindowsTest, AFolderInTheFilesPlaceMeansNothingRemembered) {
  // Makes a directory at the file's own path. On Linux opening a directory for reading can succeed
  // and only the read then fails, so a check of the open alone would not catch this.
  std::filesystem::create_directories(path_);
  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  EXPECT_EQ(window("huddle-1").options.inner_size, (window::Size{760, 540}));
}

TEST_F(HuddleWindowsTest, AWindowThatCannotBeBuiltIsOneLineAndUsesItsNumber) {
  // The fake fails a single creation: the next open succeeds without this field being reset.
  shell_->create_window_error = "no display";
  EXPECT_EQ(open(), NewWindowAnswer::Deny);
  EXPECT_EQ(lines_, std::vector<std::string>{"Quorvane: couldn't open the huddle's window: no display"});
  // The failed attempt has used up number 1, unlike a refused URL, which takes none. A label is
  // therefore not handed out twice even when building the window fails.
  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  EXPECT_TRUE(shell_->has_window("huddle-2"));
}

TEST_F(HuddleWindowsTest, TitleFollowsThePage) {
  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  // A copy, not a reference: the window's options go away with the window, and the handler is
  // called once more after that.
  const auto handler = window("huddle-1").options.on_title_changed;
  // Only a truly empty title is replaced by "Huddle"; one made of spaces is passed on untrimmed.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Huddle in #design", "Huddle in #design"}, {"", "Huddle"}, {"   ", "   "}, {"Ünïcode ✓", "Ünïcode ✓"}};
  for (const auto& [page_title, window_title] : cases) {
    handler("huddle-1", page_title);
    EXPECT_EQ(window("huddle-1").title, window_title);
  }
  ASSERT_TRUE(shell_->destroy("huddle-1"));
  handler("huddle-1", "late");  // the window is gone: nothing happens
}

TEST_F(HuddleWindowsTest, MovesAndResizesAreRememberedAndWrittenWhenTheWindowGoes) {
  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  // Refers to the shell's own entry, so it must not be used once the window is destroyed further
  // down.
  auto& huddle = window("huddle-1");
  huddle.scale = 2;
  // At scale 2 this gives 1000 / 2 = 500 and 400 / 2 = 200, and the size below 800 x 550. The
  // place is that of the outer frame and the size that of the inner area, matching the position
  // and inner_size a new window is opened with.
  huddle.outer_position = {1000, 400};
  huddle.inner_size = {1600, 1100};
  fire("huddle-1", WindowEvent::Kind::Moved);
  EXPECT_EQ(huddles_.geometry.current(), (Geometry{500, 200, 800, 550}));
  EXPECT_FALSE(read_file(path_));  // nothing written yet

  // Maximised, minimised or fullscreen: the place before stays remembered.
  for (auto flag : {&FakeShell::Window::maximized, &FakeShell::Window::minimized, &FakeShell::Window::fullscreen}) {
    huddle.*flag = true;
    // A place that would show up as 0, 0 if the flag were ignored.
    huddle.outer_position = {0, 0};
    fire("huddle-1", WindowEvent::Kind::Resized);
    EXPECT_EQ(huddles_.geometry.current(), (Geometry{500, 200, 800, 550}));
    huddle.*flag = false;
  }
  // outer_position is still 0, 0 from the loop, so keeping 500, 200 shows that a failed query
  // drops the update.
  huddle.queries_fail = true;
  fire("huddle-1", WindowEvent::Kind::Resized);
  huddle.queries_fail = false;
  EXPECT_EQ(huddles_.geometry.current(), (Geometry{500, 200, 800, 550}));

  // An odd physical position gives a half logical pixel, 1001 / 2 = 500.5, which must reach the
  // file unrounded.
  huddle.outer_position = {1001, 400};
  fire("huddle-1", WindowEvent::Kind::Resized);
  // Other windows' events, and labels that only look alike, change nothing.
  fire("main", WindowEvent::Kind::Moved);
  // Destroyed is fired too, since it would write the file if one of these labels were taken for a
  // huddle window; the check after the loop finds no file.
  for (const char* label : {"tray", "huddle", "screen-marks-1", "Huddle-1", "mainx"}) {
    fire(label, WindowEvent::Kind::Moved);
    fire(label, WindowEvent::Kind::Destroyed);
  }
  EXPECT_FALSE(read_file(path_));

  ASSERT_TRUE(shell_->destroy("huddle-1"));
  EXPECT_EQ(read_file(path_), R"({"x":500.5,"y":200.0,"width":800.0,"height":550.0})");

  // The next window opens there.
  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  EXPECT_EQ(window("huddle-2").options.position, (window::Position{500.5, 200}));
  EXPECT_EQ(window("huddle-2").options.inner_size, (window::Size{800, 550}));
}

TEST_F(HuddleWindowsTest, TwoWindowsShareOneRememberedPlace) {
  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  window("huddle-1").outer_position = {10, 20};
  window("huddle-1").inner_size = {400, 300};
  window("huddle-2").outer_position = {30, 40};
  window("huddle-2").inner_size = {500, 400};
  // The last event decides, not the window that goes: huddle-1 reports after huddle-2, so its
  // place is saved although huddle-2 is the one destroyed. The scale is left alone here, and the
  // physical numbers come out unchanged as logical ones.
  fire("huddle-2", WindowEvent::Kind::Moved);
  fire("huddle-1", WindowEvent::Kind::Moved);
  ASSERT_TRUE(shell_->destroy("huddle-2"));
  EXPECT_EQ(read_file(path_), R"({"x":10.0,"y":20.0,"width":400.0,"height":300.0})");
}

TEST_F(HuddleWindowsTest, NothingRememberedWritesNothing) {
  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  ASSERT_TRUE(shell_->destroy("huddle-1"));
  // Opening a window at its computed place is not remembering it; only a move or resize event does
  // that. So neither the destruction nor this direct save has a value to write.
  save_huddle_geometry(huddles_);
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(HuddleWindowsTest, AFailedSaveKeepsTheValueForTheNextOne) {
  // A plain file under the folder's name keeps the folder from being created, so the save cannot
  // succeed until it is removed.
  const std::string blocker = dir_.path().toStdString() + "/app.quorvane.desktop";
  write_file(blocker, "a file where the folder should be");
  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  window("huddle-1").outer_position = {10, 20};
  window("huddle-1").inner_size = {400, 300};
  fire("huddle-1", WindowEvent::Kind::Moved);
  ASSERT_TRUE(shell_->destroy("huddle-1"));  // the write fails quietly
  std::filesystem::remove(blocker);
  // No event has come since the failure, so the numbers written here are the ones kept in memory.
  save_huddle_geometry(huddles_);
  EXPECT_EQ(read_file(path_), R"({"x":10.0,"y":20.0,"width":400.0,"height":300.0})");
}

TEST_F(HuddleWindowsTest, MainWindowGoingTakesHuddlesAndOverlaysAlong) {
  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  // Made directly in the shell, without marks_ knowing of it, so the clean-up has to find it by
  // its label. The tray window is the counterpart that must survive.
  ASSERT_TRUE(shell_->create_window({.label = "screen-marks-4", .url = "about:blank"}));
  ASSERT_TRUE(shell_->create_window({.label = "tray", .url = "about:blank"}));
  window("huddle-2").outer_position = {10, 20};
  window("huddle-2").inner_size = {400, 300};
  fire("huddle-2", WindowEvent::Kind::Resized);
  // Only main is destroyed here; the event handler closes the others, and the place remembered
  // from huddle-2 still reaches the file on the way.
  ASSERT_TRUE(shell_->destroy("main"));
  EXPECT_EQ(shell_->window_labels(), std::vector<std::string>{"tray"});
  EXPECT_EQ(read_file(path_), R"({"x":10.0,"y":20.0,"width":400.0,"height":300.0})");
}

TEST_F(HuddleWindowsTest, FocusAndClose) {
  // With no huddle window open, focusing answers false and closing is a harmless no-op that leaves
  // main alone.
  EXPECT_FALSE(focus_huddle_windows(app_));
  close_huddle_windows(app_);
  EXPECT_EQ(shell_->window_labels(), std::vector<std::string>{"main"});

  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  window("huddle-1").minimized = true;
  window("huddle-2").visible = false;
  // Drops the calls made while opening, so the list compared below holds only what focusing does.
  shell_->calls.clear();
  EXPECT_TRUE(focus_huddle_windows(app_));
  for (const char* label : {"huddle-1", "huddle-2"}) {
    EXPECT_FALSE(window(label).minimized);
    EXPECT_TRUE(window(label).visible && window(label).focused);
  }
  // The order within each window matters: it is restored and shown before it is focused, since a
  // window still minimised or hidden may not take the focus.
  EXPECT_EQ(shell_->calls, (std::vector<std::string>{"unminimize huddle-1", "show huddle-1", "set_focus huddle-1",
                                                      "unminimize huddle-2", "show huddle-2", "set_focus huddle-2"}));
  close_huddle_windows(app_);
  EXPECT_EQ(shell_->window_labels(), std::vector<std::string>{"main"});
}

// ---- through the main window and the command table (the process-wide state) -------------------

TEST(HuddleCommands, ThroughTheMainWindowAndTheTable) {
  // Comes first so that the geometry path, which is built from the user's config folder, already
  // points into the temporary one when it is needed.
  qv::testing::TemporaryUserFolders folders;
  auto shell = std::make_shared<FakeShell>();
  window::App app(shell);
  app.manage(std::make_shared<tray::TrayState>());
  shell->set_window_event_handler(
      [&](const std::string& label, WindowEvent& event) { startup::on_window_event(app, label, event); });
  commands::CommandRegistry registry;
  commands::register_all_commands(registry);
  ASSERT_TRUE(startup::build_main_window(app));
  auto call = [&](const std::string& name, Json args = Json::object()) {
    return qv::testing::call_command(app, registry, name, std::move(args));
  };

  EXPECT_EQ(call("huddle_window_focus").value(), false);
  EXPECT_EQ(call("huddle_window_close").value(), nullptr);
  EXPECT_EQ(shell->request_new_window("main", "https://example.com/"), NewWindowAnswer::Deny);
  ASSERT_EQ(shell->request_new_window("main", "about:blank"), NewWindowAnswer::UseWindow);
  // The counter behind this label is not part of a fixture but lasts as long as the program, so
  // another test opening huddles through the main window earlier in the same run would change the
  // number.
  ASSERT_TRUE(shell->has_window("huddle-1"));
  EXPECT_EQ(call("huddle_window_focus").value(), true);

  shell->windows.at("huddle-1").outer_position = {30, 40};
  shell->windows.at("huddle-1").inner_size = {500, 400};
  shell->fire("huddle-1", {WindowEvent::Kind::Moved});
  // Closing by command destroys the window, and with that the place from the move above is
  // written.
  EXPECT_EQ(call("huddle_window_close").value(), nullptr);
  EXPECT_FALSE(shell->has_window("huddle-1"));
  EXPECT_EQ(read_file(folders.config() + "/app.quorvane.desktop/huddle-window.json"),
            R"({"x":30.0,"y":40.0,"width":500.0,"height":400.0})");

  // A reload of the main page takes huddle windows and overlays along.
  ASSERT_EQ(shell->request_new_window("main", "about:blank"), NewWindowAnswer::UseWindow);
  // Turns the next about:blank request into an overlay: of the two identical requests around this
  // call, the first opens huddle-2 and the second screen-marks-1.
  EXPECT_EQ(call("screen_marks_expect").value(), nullptr);
  ASSERT_EQ(shell->request_new_window("main", "about:blank"), NewWindowAnswer::UseWindow);
  EXPECT_TRUE(shell->has_window("huddle-2"));
  EXPECT_TRUE(shell->has_window("screen-marks-1"));
  shell->load("main", "quorvane://localhost/index.html", window::PageLoad::Started);
  EXPECT_EQ(shell->window_labels(), std::vector<std::string>{"main"});
}

}  // namespace
}  // namespace qv::huddle
