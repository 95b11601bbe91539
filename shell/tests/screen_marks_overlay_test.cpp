// Screen-marks overlays: the 2-second announcement on a fake clock, the overlay's settings, one
// overlay at a time, and the commands.
#include <gtest/gtest.h>

#include "huddle_test_support.h"
#include "huddle_window/huddle_window.h"
#include "huddle_window/screen_marks.h"
#include "tray/tray_state.h"
#include "window/fake_shell.h"

namespace qv::screen_marks {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using window::FakeShell;
using window::NewWindowAnswer;

// A steady clock that moves only when a test moves it. The function it hands out reads this object
// through its address, so the clock must stay in place and outlive the announcement that uses it.
struct FakeClock {
  Clock::time_point now = Clock::time_point{} + 1h;
  Announcement::Clock function() {
    return [this] { return now; };
  }
};

TEST(ScreenMarksAnnouncement, HonouredForTwoSecondsAndUsedOnce) {
  struct Case {
    const char* name;
    std::vector<std::chrono::milliseconds> expect_at;  // announcements, in time from the start
    std::chrono::milliseconds take_at;
    bool taken;
  };
  // The window is two seconds with its end included: 2000ms is taken, 2001ms isn't. In the last
  // case the take at 3000ms is too late for the first announcement but only 1500ms after the
  // second, so a new announcement restarts the time.
  const std::vector<Case> cases = {
      {"none", {}, 0ms, false},
      {"at once", {0ms}, 0ms, true},
      {"exactly two seconds later still counts", {0ms}, 2000ms, true},
      {"a moment after two seconds", {0ms}, 2001ms, false},
      {"the later of two announcements counts", {0ms, 1500ms}, 3000ms, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    const auto start = clock.now;
    Announcement announcement(clock.function());
    for (auto at : c.expect_at) {
      clock.now = start + at;
      announcement.expect();
    }
    clock.now = start + c.take_at;
    EXPECT_EQ(announcement.take(), c.taken);
    EXPECT_FALSE(announcement.take());  // used up (or discarded) either way
  }
}

// Runs requests from a main window through the real huddle::on_new_window, which opens an overlay
// when an announcement is waiting and a huddle otherwise. The members' order matters: app_ is
// built from shell_ and marks_ from clock_, so those two come first.
class OverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No path means these tests have no geometry file to work with.
    huddles_.geometry_path = [] { return std::optional<std::string>(); };
    window::WindowOptions main{.label = "main", .url = "quorvane://localhost/index.html"};
    main.on_new_window = [this](const window::NewWindowRequest& request) {
      return huddle::on_new_window(app_, huddles_, marks_, request);
    };
    ASSERT_TRUE(shell_->create_window(main));
  }
  NewWindowAnswer open(const std::string& url = "about:blank") { return shell_->request_new_window("main", url); }

  FakeClock clock_;
  std::shared_ptr<FakeShell> shell_ = std::make_shared<FakeShell>();
  window::App app_{shell_};
  huddle::HuddleWindows huddles_;
  ScreenMarks marks_{
      .announcement = Announcement(clock_.function()),
      .diagnostic = [this](const std::string& line) { lines_.push_back(line); },
  };
  std::vector<std::string> lines_;
};

TEST_F(OverlayTest, AnAnnouncedRequestBuildsAHiddenClickThroughOverlay) {
  marks_.announcement.expect();
  // One second is inside the two-second window, so the announcement still holds.
  clock_.now += 1s;
  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  EXPECT_EQ(shell_->window_labels(), (std::vector<std::string>{"main", "screen-marks-1"}));
  const auto& overlay = shell_->windows.at("screen-marks-1");
  const auto& o = overlay.options;
  EXPECT_EQ(o.url, "about:blank");
  ASSERT_TRUE(o.opened_from.has_value());
  EXPECT_EQ(o.title, "Drawings on your screen");
  EXPECT_EQ(o.inner_size, (window::Size{320, 200}));
  EXPECT_TRUE(o.transparent && o.always_on_top && o.content_protected && o.skip_taskbar && o.visible_on_all_workspaces);
  EXPECT_FALSE(o.decorations || o.resizable || o.shadow || o.visible || o.focused || o.focusable);
  EXPECT_FALSE(overlay.visible);
  EXPECT_TRUE(overlay.ignore_cursor);

  // The announcement is used up: the next request is a huddle, the first one.
  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  EXPECT_TRUE(shell_->has_window("huddle-1"));
}

TEST_F(OverlayTest, AStaleAnnouncementIsDiscardedAndAHuddleOpens) {
  marks_.announcement.expect();
  clock_.now += 2001ms;
  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  // The labels come sorted by name, not by age: main was created first but stands last.
  EXPECT_EQ(shell_->window_labels(), (std::vector<std::string>{"huddle-1", "main"}));
  // The late announcement was dropped by the first request, so this one finds none either.
  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  EXPECT_TRUE(shell_->has_window("huddle-2"));
}

TEST_F(OverlayTest, ARefusedUrlLeavesTheAnnouncementInPlace) {
  marks_.announcement.expect();
  // The address is refused before the announcement is taken, so the plain about:blank request
  // after it still gets the overlay.
  EXPECT_EQ(open("about:blank#marks"), NewWindowAnswer::Deny);
  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  EXPECT_TRUE(shell_->has_window("screen-marks-1"));
}

TEST_F(OverlayTest, ANewOverlayReplacesTheEarlierOnes) {
  // This overlay wasn't opened through marks_, yet it must go too: earlier overlays are found by
  // their label among the shell's windows. Its 9 doesn't affect the numbering, which runs 1, then
  // 2.
  ASSERT_TRUE(shell_->create_window({.label = "screen-marks-9", .url = "about:blank"}));
  marks_.announcement.expect();
  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  marks_.announcement.expect();
  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  EXPECT_EQ(shell_->window_labels(), (std::vector<std::string>{"main", "screen-marks-2"}));
}

TEST_F(OverlayTest, AnOverlayThatCannotBeBuiltIsOneLine) {
  marks_.announcement.expect();
  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  // The fake refuses one creation with this error; the last request below succeeds without it
  // being cleared.
  shell_->create_window_error = "no display";
  marks_.announcement.expect();
  // The old overlay is closed before the new one is built, so a failed build leaves no overlay at
  // all. The failure is told in one diagnostic line and the page's request is denied, without
  // falling back to a huddle.
  EXPECT_EQ(open(), NewWindowAnswer::Deny);
  EXPECT_EQ(lines_, std::vector<std::string>{"Quorvane: couldn't open the window for marks on your screen: no display"});
  EXPECT_EQ(shell_->window_labels(), std::vector<std::string>{"main"});  // the older one is gone
  marks_.announcement.expect();
  ASSERT_EQ(open(), NewWindowAnswer::UseWindow);
  EXPECT_TRUE(shell_->has_window("screen-marks-3"));  // the failed build used its number
}

TEST(ScreenMarksCommands, ThroughTheTable) {
  auto shell = std::make_shared<FakeShell>();
  window::App app(shell);
  app.manage(std::make_shared<tray::TrayState>());
  commands::CommandRegistry registry;
  commands::register_all_commands(registry);
  auto call = [&](const std::string& name, Json args = Json::object()) {
    return qv::testing::call_command(app, registry, name, std::move(args));
  };
  EXPECT_EQ(call("screen_marks_close").value(), nullptr);
  // A well-formed id that matches nothing answers false and is no error. 4294967295 is the largest
  // 32-bit unsigned number, so it is still well-formed.
  EXPECT_EQ(call("screen_marks_show", {{"id", 3}}).value(), false);
  EXPECT_EQ(call("screen_marks_show", {{"id", 0}}).value(), false);
  EXPECT_EQ(call("screen_marks_show", {{"id", 4294967295u}}).value(), false);
  // These can't be read as a 32-bit unsigned id: negative, fractional, one past the largest, text
  // and null. They fail as arguments, before any lookup.
  for (const Json& bad : {Json(-1), Json(1.5), Json(4294967296), Json("3"), Json(nullptr)}) {
    const auto reply = call("screen_marks_show", {{"id", bad}});
    ASSERT_TRUE(reply.is_error()) << bad;
    EXPECT_TRUE(reply.error().starts_with("invalid args `id` for command `screen_marks_show`: ")) << reply.error();
  }
  EXPECT_EQ(call("screen_marks_show").error(),
            "invalid args `id` for command `screen_marks_show`: command screen_marks_show missing required key id");
  EXPECT_EQ(call("screen_marks_displays").value(), Json::parse(R"({"displays":[],"cursor":null})"));

  ASSERT_TRUE(shell->create_window({.label = "screen-marks-1", .url = "about:blank"}));
  ASSERT_TRUE(shell->create_window({.label = "screen-marks-2", .url = "about:blank"}));
  // Without a dash and number this label isn't an overlay's, so closing the overlays must leave it
  // open while 1 and 2 go.
  ASSERT_TRUE(shell->create_window({.label = "screen-marks", .url = "about:blank"}));
  EXPECT_EQ(call("screen_marks_expect").value(), nullptr);
  EXPECT_EQ(call("screen_marks_close").value(), nullptr);
  EXPECT_EQ(shell->window_labels(), std::vector<std::string>{"screen-marks"});
}

}  // namespace
}  // namespace qv::screen_marks
