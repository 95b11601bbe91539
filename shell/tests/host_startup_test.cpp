// Start-up and exit: the order of the steps, the installed-copy decision, "--at-login", the main
// window, the window-event rules and the permission hook, over the recording shell.
#include <gtest/gtest.h>

#include "app/app_icon.h"
#include "app/app_icon_family.h"
#include "window/engine_switches.h"

#include <sstream>

#include "app/context.h"
#include "app/installed_copy.h"
#include "app/main_window.h"
#include "app/permissions.h"
#include "app/startup.h"
#include "tray/tray_state.h"
#include "window/app.h"
#include "window/fake_shell.h"

namespace qv::startup {
namespace {

using window::App;
using window::FakeShell;
using window::WindowEvent;

// ---- installed copy ------------------------------------------------------------------------------

TEST(InstalledCopy, DecidedFromOwnerVariableIdentifierAndPath) {
  // One row holds the three inputs of decide_installed_copy and the answer expected. An empty
  // owner means the variable is unset, and an empty exe means the program's own path could not be
  // found.
  struct Case {
    std::optional<std::string> owner;
    std::optional<std::string> exe;
    std::string identifier;
    bool installed;
  };
  const std::string id = "app.quorvane.desktop";
  // The rows fix an order of precedence. An owner of exactly "1" wins over everything, even a
  // build path or a foreign identifier; any other value, such as "true", " 1" or "0", counts as
  // unset. Then the identifier must match exactly, case included, and the path must be known.
  // Last, "target" followed by "debug" or "release", with at most one component between, marks a
  // build tree: target/x86_64-unknown-linux-gnu/release is refused, while target/a/b/release
  // passes. Names compare by case, both slash kinds separate, and a "target" that leads nowhere
  // does not end the search.
  const std::vector<Case> cases = {
      {"1", "/src/quorvane/target/debug/quorvane", id, true},
      {"1", std::nullopt, "other.id", true},
      {"true", "/src/quorvane/target/debug/quorvane", id, false},
      {" 1", "/src/quorvane/target/release/quorvane", id, false},
      {"1\n", "/src/quorvane/target/release/quorvane", id, false},
      {"0", "/opt/Quorvane/quorvane", id, true},
      {std::nullopt, std::nullopt, id, false},
      {std::nullopt, "/opt/Quorvane/quorvane", "app.quorvane.desktopx", false},
      {std::nullopt, "/opt/Quorvane/quorvane", "App.quorvane.desktop", false},
      {std::nullopt, "/opt/Quorvane/quorvane", id, true},
      {std::nullopt, "/src/quorvane/target/debug/quorvane", id, false},
      {std::nullopt, "/src/quorvane/target/release/quorvane", id, false},
      {std::nullopt, "/src/q/target/x86_64-unknown-linux-gnu/release/quorvane", id, false},
      {std::nullopt, "/src/q/target/a/b/release/quorvane", id, true},
      {std::nullopt, "/src/q/Target/Release/quorvane", id, true},
      {std::nullopt, "/src/q/target/Debug/quorvane", id, true},
      {std::nullopt, "C:\\Users\\ana\\q\\target\\release\\quorvane.exe", id, false},
      {std::nullopt, "C:/Users/ana/q\\target/debug\\quorvane.exe", id, false},
      {std::nullopt, "/target/debug", id, false},
      {std::nullopt, "/home/ana/target", id, true},
      {std::nullopt, "/home/ana/target/other/release-notes/quorvane", id, true},
      {std::nullopt, "/home/ana/targets/release/quorvane", id, true},
      {std::nullopt, "/home/target/x/target/debug/quorvane", id, false},
  };
  for (const auto& c : cases) {
    // The unset values are spelled out so that a failing row can be told apart from one with an
    // empty string.
    SCOPED_TRACE(c.owner.value_or("<unset>") + " | " + c.exe.value_or("<unknown>") + " | " + c.identifier);
    EXPECT_EQ(decide_installed_copy(c.owner, c.exe, c.identifier), c.installed);
  }
}

// The decision is state of the whole process, so this test needs a process in which nothing has
// stored one yet; a store made earlier would break its first check.
TEST(InstalledCopy, TheFirstStoredDecisionStays) {
  EXPECT_EQ(installed_copy_if_decided(), std::nullopt);
  // Reading while undecided answers false without fixing that answer: the store on the next line
  // still takes effect.
  EXPECT_FALSE(installed_copy());
  EXPECT_TRUE(store_installed_copy(true));
  // The second call hands in false and still gets true back, because the first decision stands.
  EXPECT_TRUE(store_installed_copy(false));
  EXPECT_EQ(installed_copy_if_decided(), true);
}

// ---- start-up and exit order --------------------------------------------------------------------

class Startup : public ::testing::Test {
 protected:
  // The app and the fixture share one tray state, so a test can change tray_ after this and the
  // code under test sees the change.
  void SetUp() override { app_->manage(tray_); }

  // Steps that record their names; the main window and the tray act on the fake shell.
  StartupSteps recording_steps() {
    StartupSteps steps;
    // The name is recorded before the real work is done, so a step that fails still shows up in
    // order_.
    steps.build_main_window = [this](App& app) {
      order_.push_back("build_main_window");
      return build_main_window(app);
    };
    // The true returned here should reach start_gateway_repair as its argument; the recorded word
    // "changed" is how the tests see that it did.
    steps.check_last_version = [this](App&) {
      order_.push_back("check_last_version");
      return true;
    };
    steps.start_gateway_repair = [this](bool changed) {
      order_.push_back(std::string("start_gateway_repair ") + (changed ? "changed" : "same"));
    };
    steps.restore_app_icon = [this](App&) { order_.push_back("restore_app_icon"); };
    // The icon is made on the fake shell, so a tray_error set by a test comes back through this
    // step as its failure.
    steps.build_tray = [this](App& app) -> Result<> {
      order_.push_back("build_tray");
      return app.shell().create_tray({.id = "quorvane"});
    };
    steps.start_keep_awake = [this](App&) { order_.push_back("start_keep_awake"); };
    steps.restore_holds = [this](App&) { order_.push_back("restore_holds"); };
    // With no owner set, the path and identifier below decide; by the table above they make an
    // installed copy.
    steps.service_owner = [] { return std::optional<std::string>(); };
    steps.executable_path = [] { return std::optional<std::string>("/opt/Quorvane/quorvane"); };
    steps.identifier = "app.quorvane.desktop";
    return steps;
  }

  // Replaces the app with one that has other arguments. It takes whatever shell_ holds at that
  // moment, so a test that wants a new shell must swap it first. The reference returned is good
  // until the next call.
  App& app_with_args(std::vector<std::string> args) {
    app_ = std::make_unique<App>(shell_, std::move(args));
    // A new App starts without the managed tray state that SetUp gave the old one, so it is handed
    // over again.
    app_->manage(tray_);
    return *app_;
  }

  std::shared_ptr<FakeShell> shell_ = std::make_shared<FakeShell>();
  std::shared_ptr<tray::TrayState> tray_ = std::make_shared<tray::TrayState>();
  // Built from shell_, which must therefore stay declared above it: members are initialised in
  // order of declaration.
  std::unique_ptr<App> app_ = std::make_unique<App>(shell_, std::vector<std::string>{"/opt/Quorvane/quorvane"});
  std::vector<std::string> order_;
  std::ostringstream diagnostics_;
};

TEST_F(Startup, StepsRunInOrder) {
  ASSERT_TRUE(setup_app(*app_, recording_steps(), diagnostics_));
  // "changed" in the third entry comes from the true that check_last_version returned, so the
  // order and the passing on of the result are checked together.
  EXPECT_EQ(order_, (std::vector<std::string>{"build_main_window", "check_last_version",
                                               "start_gateway_repair changed", "restore_app_icon", "build_tray",
                                               "start_keep_awake", "restore_holds"}));
  EXPECT_EQ(diagnostics_.str(), "");
  EXPECT_EQ(shell_->is_visible("main"), true);
}

TEST_F(Startup, MissingTrayHostIsOneLineAndStartUpGoesOn) {
  shell_->tray_error = "this desktop has no system tray to hold the icon";
  ASSERT_TRUE(setup_app(*app_, recording_steps(), diagnostics_));
  // The shell's own error text is kept word for word between a fixed prefix and a newline.
  EXPECT_EQ(diagnostics_.str(), "Quorvane: no menu bar or tray icon: this desktop has no system tray to hold the icon\n");
  // The last step still ran, so a failed tray is reported but does not cut the sequence short.
  EXPECT_EQ(order_.back(), "restore_holds");
  EXPECT_EQ(shell_->is_visible("main"), true);
}

TEST_F(Startup, MainWindowFailureStopsEverything) {
  shell_->create_window_error = "no display";
  Result<> result = setup_app(*app_, recording_steps(), diagnostics_);
  ASSERT_FALSE(result);
  // The step's error comes out of setup_app unchanged, with no prefix added.
  EXPECT_EQ(result.error(), "no display");
  EXPECT_EQ(order_, std::vector<std::string>{"build_main_window"});
}

TEST_F(Startup, AtLoginHidesTheMainWindowOnlyWhenItCanComeBack) {
  // The window starts hidden only if all three hold: the exact argument is present, close-to-tray
  // is on and the tray icon could be made. Each of the first two rows of failure drops one
  // condition.
  struct Case {
    std::vector<std::string> args;
    bool close_to_tray;
    bool tray_host;
    bool hidden;
  };
  // The argument is matched whole and by case, at any position: "--At-login" and "--at-login=1" do
  // not count, while a stray "x" before it does no harm.
  const std::vector<Case> cases = {
      {{"/opt/q/quorvane", "--at-login"}, true, true, true},
      {{"/opt/q/quorvane"}, true, true, false},
      {{"/opt/q/quorvane", "--at-login"}, false, true, false},
      {{"/opt/q/quorvane", "--at-login"}, true, false, false},  // no tray icon to come back from
      {{"/opt/q/quorvane", "--At-login"}, true, true, false},
      {{"/opt/q/quorvane", "--at-login=1"}, true, true, false},
      {{"/opt/q/quorvane", "x", "--at-login"}, true, true, true},
      {{"--at-login"}, true, true, true},  // the program's own path counts too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // A fresh shell for each row keeps the previous row's main window and tray out of this one. It
    // must come before app_with_args, which binds the app to it.
    shell_ = std::make_shared<FakeShell>();
    if (!c.tray_host) shell_->tray_error = "no tray";
    // The tray state is shared by all rows, so the setting is written every time rather than only
    // when it differs.
    tray_->closeToTray = c.close_to_tray;
    App& app = app_with_args(c.args);
    ASSERT_TRUE(setup_app(app, recording_steps(), diagnostics_));
    EXPECT_EQ(shell_->is_visible("main"), !c.hidden);
    // Hidden must not mean missing: the window exists in each case and can be shown later.
    EXPECT_TRUE(shell_->has_window("main"));
  }
}

TEST_F(Startup, ExitHookSavesBeforeReleasing) {
  ExitSteps steps;
  steps.save_huddle_geometry = [this](App&) { order_.push_back("save_huddle_geometry"); };
  steps.release_keep_awake = [this](App&) { order_.push_back("release_keep_awake"); };
  steps.release_all_holds = [this](App&) { order_.push_back("release_all_holds"); };
  // The hook refers to the local steps, so they must still be alive when run_exit calls it.
  app_->set_exit_hook([&](App& app) { on_exit(app, steps); });
  app_->run_exit();
  app_->run_exit();  // once only
  // Three entries after two calls of run_exit; a hook that ran twice would leave six.
  EXPECT_EQ(order_, (std::vector<std::string>{"save_huddle_geometry", "release_keep_awake", "release_all_holds"}));
}

TEST_F(Startup, StandardStepsNameEveryModuleThatExists) {
  StartupSteps steps = standard_startup_steps();
  // Only checks that the callables are set. They are not run here, since these are the real steps
  // and not the recording ones.
  EXPECT_TRUE(steps.build_main_window && steps.check_last_version && steps.start_gateway_repair && steps.build_tray &&
              steps.start_keep_awake && steps.restore_holds && steps.restore_app_icon);
  EXPECT_EQ(steps.identifier, "app.quorvane.desktop");
  EXPECT_TRUE(steps.executable_path().has_value());
  const ExitSteps exit = standard_exit_steps();
  EXPECT_TRUE(exit.save_huddle_geometry && exit.release_keep_awake && exit.release_all_holds);
}

// ---- the main window and window events -------------------------------------------------------

TEST_F(Startup, MainWindowFromTheBuiltInEntry) {
  // The plain fixture makes no window in SetUp, so the test builds it itself.
  ASSERT_TRUE(build_main_window(*app_));
  const auto& main = shell_->windows.at("main");
  EXPECT_EQ(main.options.url, "quorvane://localhost/index.html");
  EXPECT_EQ(main.options.title, "Quorvane");
  EXPECT_EQ(main.options.inner_size, (window::Size{1200, 800}));
  EXPECT_EQ(main.options.min_inner_size, (window::Size{720, 480}));
  EXPECT_TRUE(main.visible);
  // The built-in design is the window's icon from its first frame.
  ASSERT_TRUE(main.options.icon.has_value());
  EXPECT_EQ(main.options.icon->width, 512);
  // Family 0 is expected because it is the current one here; a test that changes the family has to
  // put it back.
  EXPECT_EQ(main.options.icon->rgba, app_icon::window_image(0)->rgba);
  // Even the app's own entry address is refused as a new window, so the answer does not hang on
  // the origin.
  for (const char* url : {"https://example.com", "about:blank#x", "quorvane://localhost/index.html"}) {
    EXPECT_EQ(shell_->request_new_window("main", url), window::NewWindowAnswer::Deny) << url;
  }
}

// The icon decoded ahead of time is the window's only while the chosen family is still the one it
// was decoded for.
TEST_F(Startup, MainWindowIconPreparedAheadFollowsTheCurrentFamily) {
  struct Case {
    unsigned prepared_for;
    unsigned current_at_build;
  };
  // The middle row is the telling one: the icon is decoded for family 0, the choice moves to 2,
  // and the window must get the image of 2 and not the prepared one.
  for (const Case c : {Case{0, 0}, Case{0, 2}, Case{3, 3}}) {
    SCOPED_TRACE(std::to_string(c.prepared_for) + " -> " + std::to_string(c.current_at_build));
    app_icon::current_app_icon().store(static_cast<std::uint8_t>(c.prepared_for));
    prepare_main_window_icon();
    app_icon::current_app_icon().store(static_cast<std::uint8_t>(c.current_at_build));
    // Removes the window of the previous row so that "main" can be built again; on the first pass
    // there is none to remove.
    shell_->destroy("main");
    ASSERT_TRUE(build_main_window(*app_));
    const auto& icon = shell_->windows.at("main").options.icon;
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->rgba, app_icon::window_image(c.current_at_build)->rgba);
  }
  // The current family is shared by the whole process and the last row leaves it at 3, which would
  // change the icon that other tests expect.
  app_icon::current_app_icon().store(0);
}

// Adds to the start-up fixture a running set of seven windows and a tray icon, with window events
// going through the real on_window_event.
class WindowEvents : public Startup {
 protected:
  void SetUp() override {
    // The base part runs first because it gives the app the tray state.
    Startup::SetUp();
    shell_->set_window_event_handler(
        [this](const std::string& label, WindowEvent& event) { on_window_event(*app_, label, event); });
    ASSERT_TRUE(build_main_window(*app_));
    // "mainx" and "traypanel" are there to catch matching by prefix: they begin like "main" and
    // "tray" but must be treated as ordinary windows.
    for (const char* label : {"tray", "huddle-1", "huddle-2", "screen-marks-1", "mainx", "traypanel"}) {
      ASSERT_TRUE(shell_->create_window({.label = label, .url = "about:blank"}));
    }
    // Without an icon, closing main would end the program instead of hiding it, and the
    // close-to-tray tests would check the wrong branch.
    ASSERT_TRUE(shell_->create_tray({.id = "quorvane"}));
    shell_->calls.clear();
  }
  // The labels come back in alphabetical order, not in order of creation, and the expected lists
  // are written that way.
  std::vector<std::string> labels() { return shell_->window_labels(); }
};

TEST_F(WindowEvents, ClosingMainWithCloseToTrayOnlyHidesIt) {
  // user_close tells whether the window really closed; false means the handler held the close
  // back. Close-to-tray is left at its default here, which is on.
  EXPECT_FALSE(shell_->user_close("main"));
  EXPECT_TRUE(shell_->has_window("main"));
  EXPECT_EQ(shell_->is_visible("main"), false);
  EXPECT_FALSE(shell_->exit_code.has_value());
  EXPECT_TRUE(shell_->has_window("huddle-1"));
  EXPECT_TRUE(shell_->has_window("screen-marks-1"));
}

// Closing main for good ends the program, although the (hidden) tray panel and others remain.
TEST_F(WindowEvents, ClosingMainWithCloseToTrayOffTakesTheHuddlesAlongAndEnds) {
  tray_->closeToTray = false;
  EXPECT_TRUE(shell_->user_close("main"));
  // Of the seven windows, main, both huddles and the screen marks are gone.
  EXPECT_EQ(labels(), (std::vector<std::string>{"mainx", "tray", "traypanel"}));
  EXPECT_EQ(shell_->exit_code, 0);
}

TEST_F(WindowEvents, ClosingMainWithoutATrayIconClosesItAndEnds) {
  // Close-to-tray stays on, so the missing icon alone is what turns hiding into closing.
  shell_->remove_tray();
  EXPECT_TRUE(shell_->user_close("main"));
  EXPECT_FALSE(shell_->has_window("main"));
  EXPECT_EQ(shell_->exit_code, 0);
}

// The icon was made, but the desktop's panel that showed it has gone: nothing would bring a hidden
// main window back, so closing it ends the program as with close-to-tray off.
TEST_F(WindowEvents, ClosingMainOnceTheTrayHostWentClosesItAndEnds) {
  shell_->tray_host_gone = true;
  EXPECT_TRUE(shell_->user_close("main"));
  EXPECT_FALSE(shell_->has_window("main"));
  EXPECT_EQ(shell_->exit_code, 0);
}

TEST_F(WindowEvents, TheTrayPanelNeverCloses) {
  shell_->show("tray");
  EXPECT_FALSE(shell_->user_close("tray"));
  EXPECT_TRUE(shell_->has_window("tray"));
  // The panel starts leaving: its page hears it at once.
  ASSERT_EQ(shell_->emitted_named("tray:leave").size(), 1u);
  EXPECT_EQ(shell_->emitted_named("tray:leave")[0].target, "tray");
}

TEST_F(WindowEvents, FocusRules) {
  shell_->show("tray");
  // The focused flag is false unless set, so an event built from its kind alone, as below, means
  // focus lost.
  WindowEvent gained{WindowEvent::Kind::Focused};
  gained.focused = true;
  shell_->fire("tray", gained);
  shell_->fire("main", {WindowEvent::Kind::Focused});  // main losing focus: nothing
  EXPECT_TRUE(shell_->emitted_named("tray:leave").empty());
  shell_->fire("tray", {WindowEvent::Kind::Focused});  // lost
  EXPECT_EQ(shell_->emitted_named("tray:leave").size(), 1u);
}

TEST_F(WindowEvents, OtherWindowsAndLongerLabelsCloseNormally) {
  for (const char* label : {"huddle-2", "screen-marks-1", "mainx", "traypanel"}) {
    EXPECT_TRUE(shell_->user_close(label)) << label;
  }
  EXPECT_TRUE(shell_->emitted.empty());
  EXPECT_TRUE(shell_->has_window("main"));
  EXPECT_FALSE(shell_->exit_code.has_value());
}

TEST_F(WindowEvents, ReloadingTheMainPageClosesHuddlesAndOverlays) {
  shell_->load("main", "quorvane://localhost/index.html", window::PageLoad::Finished);
  // Finished closes nothing: main and the six others are all still there.
  EXPECT_EQ(labels().size(), 7u);
  // The clean-up hangs on the start of a load. Two huddles and one overlay go, leaving four of the
  // seven.
  shell_->load("main", "quorvane://localhost/index.html", window::PageLoad::Started);
  EXPECT_EQ(labels(), (std::vector<std::string>{"main", "mainx", "tray", "traypanel"}));
}

// Hidden pages keep time: the engine's throttling switches are added once, beside the caller's.
TEST(EngineSwitches, AddedOnceBesideWhatIsThere) {
  const std::string all = "--disable-background-timer-throttling --disable-renderer-backgrounding "
                          "--disable-backgrounding-occluded-windows";
  EXPECT_EQ(window::with_keep_time_switches(""), all);
  EXPECT_EQ(window::with_keep_time_switches("--disable-gpu"), "--disable-gpu " + all);
  // Running the function over its own result changes nothing, so it can be applied more than once.
  EXPECT_EQ(window::with_keep_time_switches(all), all);
  // A switch already there keeps its place and is not repeated; only the two missing ones are
  // appended, in their usual order.
  EXPECT_EQ(window::with_keep_time_switches("--disable-renderer-backgrounding"),
            "--disable-renderer-backgrounding --disable-background-timer-throttling "
            "--disable-backgrounding-occluded-windows");
}

// The script engine's switch is added beside the caller's flags, but never over script flags set by hand.
TEST(EngineSwitches, ScriptSwitchKeepsScriptFlagsSetByHand) {
  const std::string ours = window::kScriptSwitch;
  EXPECT_EQ(window::with_script_switch(""), ours);
  EXPECT_EQ(window::with_script_switch("--disable-gpu"), "--disable-gpu " + ours);
  // A trailing space serves as the separator, so no second one is added.
  EXPECT_EQ(window::with_script_switch("--disable-gpu "), "--disable-gpu " + ours);
  EXPECT_EQ(window::with_script_switch(ours), ours);
  // Script flags already present leave the whole string untouched, whatever other switches stand
  // beside them.
  EXPECT_EQ(window::with_script_switch("--js-flags=--expose-gc --disable-gpu"), "--js-flags=--expose-gc --disable-gpu");
}

// ---- permissions and the context -----------------------------------------------------------------

// Media for our own pages; any other origin (a frame in our page, a page that got into a window)
// is refused at once rather than left waiting for an answer.
TEST(Permissions, MediaOnlyForOurOwnPages) {
  using window::PermissionAnswer;
  using window::PermissionKind;
  struct Case {
    PermissionKind kind;
    std::string origin;
    PermissionAnswer answer;
  };
  const std::vector<Case> cases = {
      {PermissionKind::Microphone, "quorvane://localhost", PermissionAnswer::Allow},
      {PermissionKind::Camera, "quorvane://localhost/", PermissionAnswer::Allow},
      {PermissionKind::DisplayCapture, "quorvane://localhost", PermissionAnswer::Allow},
      {PermissionKind::Microphone, "https://meet.example.com", PermissionAnswer::Deny},
      {PermissionKind::Camera, "quorvane://localhost.example.com", PermissionAnswer::Deny},
      {PermissionKind::Camera, "quorvane://evil", PermissionAnswer::Deny},
      {PermissionKind::DisplayCapture, "http://127.0.0.1:8080", PermissionAnswer::Deny},
      {PermissionKind::Geolocation, "quorvane://localhost", PermissionAnswer::Default},
      {PermissionKind::Notifications, "quorvane://localhost", PermissionAnswer::Default},
      {PermissionKind::ClipboardRead, "quorvane://localhost", PermissionAnswer::Default},
      {PermissionKind::Unknown, "quorvane://localhost", PermissionAnswer::Default},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(on_permission_request({"main", c.origin, true, c.kind}), c.answer) << c.origin;
  }
}

TEST(Context, AssembledOnItsOwnThreadOrFailsWithALine) {
  auto built = generate_context_on_thread(assets::embedded_assets());
  // This must hold before the std::get calls below, which throw when the variant carries the other
  // type.
  ASSERT_TRUE(std::holds_alternative<AppContext>(built));
  // The version is written out here, so it has to change together with the program's version.
  EXPECT_EQ(std::get<AppContext>(built).version, "0.6.9");
  EXPECT_EQ(std::get<AppContext>(built).main_window.label, "main");

  // Static storage lets the empty data outlive the table that is built over it.
  static const assets::TableData empty{};
  const assets::AssetTable no_assets(empty);
  // The failure comes back as a value in the variant, so the caller can print its message and
  // choose how to end.
  auto failed = generate_context_on_thread(no_assets);
  ASSERT_TRUE(std::holds_alternative<ContextFailure>(failed));
  EXPECT_EQ(std::get<ContextFailure>(failed).kind, ContextFailure::Kind::Failed);
  EXPECT_EQ(std::get<ContextFailure>(failed).message,
            "Quorvane: the generated context failed during its creation: the embedded assets have no /index.html");
}

}  // namespace
}  // namespace qv::startup
