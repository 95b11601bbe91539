// The tray's summary, its gateway flags and the menu built from them.
#include <gtest/gtest.h>

#include "keep_awake/commands.h"
#include "app/app_icon_family.h"
#include "tray/summary.h"
#include "tray_test_support.h"

namespace qv::tray {
namespace {

using namespace testing;
using keep_awake::testing::local_ms;
using keep_awake::testing::ScopedTimeZone;

// The first matching rule decides: not signed in, then offline, then things that need the user,
// then working agents, then all good. Trouble hides the counts, so offline with 5 waiting reports
// 0. Counts must be non-negative whole numbers: -1, "3" and 1.5 read as none, and signedIn must be
// the boolean true.
TEST(TraySummary, ReadsTheSnapshotByTheFirstRuleThatHolds) {
  struct Case {
    const char* snapshot;
    int level;
    const char* text;
    // Just the approvals, not the sum of what needs attention: 2 to approve, 1 mention and 3
    // to-dos give 2. The menu's "waiting" item is built from it.
    std::uint64_t waiting;
  };
  const Case cases[] = {
      {R"({"signedIn": true, "connection": "connecting"})", 0, "All good · Quorvane", 0},
      {R"({"signedIn": false, "connection": "online", "waiting": 3})", 2, "Not signed in", 0},
      {R"({"signedIn": "yes"})", 2, "Not signed in", 0},
      {R"(5)", 2, "Not signed in", 0},
      {R"({"signedIn": true, "connection": "offline", "waiting": 5})", 2, "Can't reach the server", 0},
      {R"({"signedIn": true, "waiting": 2, "mentions": 1, "todosAttention": 3, "workspaceName": "Acme"})", 1,
       "Needs you · 2 to approve, 1 mention, 3 to-dos", 2},
      {R"({"signedIn": true, "mentions": 2, "todosAttention": 1})", 1, "Needs you · 2 mentions, 1 to-do", 0},
      {R"({"signedIn": true, "waiting": 1})", 1, "Needs you · 1 to approve", 1},
      {R"({"signedIn": true, "working": 1, "workspaceName": "Acme"})", 0, "1 agent working · Acme", 0},
      {R"({"signedIn": true, "working": 3, "workspaceName": "Acme"})", 0, "3 agents working · Acme", 0},
      {R"({"signedIn": true, "workspaceName": 7})", 0, "All good · Quorvane", 0},
      {R"({"signedIn": true, "waiting": -1, "mentions": "3", "todosAttention": 1.5, "working": null})", 0,
       "All good · Quorvane", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tray_summary(Json::parse(c.snapshot)), (TraySummary{c.text, c.level, c.waiting})) << c.snapshot;
  }
}

// Both items need at least one connection and a service this app manages, where a missing
// managesService counts as managed. Pause goes with an installed service. Resume needs it
// uninstalled and running false, so an uninstalled service that still runs gets neither.
TEST(TrayGatewayFlags, OfferPauseOrResumeFromTheStatus) {
  struct Case {
    const char* status;
    bool pause;
    bool resume;
  };
  const Case cases[] = {
      {"null", false, false},
      {R"({"available": false})", false, false},
      {R"({"status": {"connections": [{}], "running": true}, "service": {"installed": true}, "managesService": true})",
       true, false},
      {R"({"status": {"connections": [{}], "running": true}, "service": {"installed": true}, "managesService": false})",
       false, false},
      {R"({"status": {"connections": [{}]}, "service": {"installed": true}})", true, false},  // missing: managed
      {R"({"status": {"connections": [{}], "running": false}, "service": {"installed": false}})", false, true},
      {R"({"status": {"connections": [{}], "running": true}, "service": {"installed": false}})", false, false},
      {R"({"status": {"connections": []}, "service": {"installed": true}})", false, false},
      {R"({"status": {"connections": [{}], "running": false}, "service": {"installed": false}, "managesService": false})",
       false, false},
  };
  for (const auto& c : cases) {
    // The flags are checked through the finished menu, so the test covers both reading the status
    // and turning the flags into items.
    auto menu = build_tray_menu(TraySummary{"x", 0, 0}, tray_gateway_flags(Json::parse(c.status)), {});
    bool pause = false, resume = false;
    for (const auto& item : menu.items) {
      pause = pause || item.id == "pause";
      resume = resume || item.id == "resume";
    }
    EXPECT_EQ(pause, c.pause) << c.status;
    EXPECT_EQ(resume, c.resume) << c.status;
  }
}

// menu_lines writes an item as id, label and on or off, a separator as dashes, and a submenu as
// its title in brackets with its items indented. The order is part of the check, so a new item has
// to be added here at its place.
TEST(TrayMenu, ListsItsItemsInOrder) {
  TrayGatewayFlags flags{true, true, true, true};
  // The last two values steer the submenu: the first enables "Turn off", the second adds
  // "tomorrow" to the morning choice. The plain menu below swaps them and gets the opposite of
  // both.
  auto menu = build_tray_menu(TraySummary{"Needs you · 2 to approve", 1, 2}, flags, {"Sleeps as usual", false, true});
  EXPECT_EQ(menu_lines(menu.items), (std::vector<std::string>{
                                        "status|Needs you · 2 to approve|off",
                                        "waiting|Review 2 waiting for your OK…|on",
                                        "---",
                                        "open|Open Quorvane|on",
                                        "pause|Pause agents on this computer|on",
                                        "[Keep awake]",
                                        "  awake-status|Sleeps as usual|off",
                                        "  ---",
                                        "  awake-60|For 1 hour|on",
                                        "  awake-240|For 4 hours|on",
                                        "  awake-morning|Until tomorrow 8:00 AM|on",
                                        "  awake-on|Until I turn it off|on",
                                        "  ---",
                                        "  awake-off|Turn off|off",
                                        "  awake-settings|Keep-awake settings…|on",
                                        "---",
                                        "quit|Quit Quorvane|on",
                                    }));

  auto plain = menu_lines(build_tray_menu(TraySummary{"All good · Quorvane", 0, 0}, {}, {"x", true, false}).items);
  EXPECT_EQ(plain[1], "---");  // no "waiting" item
  // Index 3 follows the status line, the separator and "open", which shows that empty flags add no
  // pause or resume item before the submenu.
  EXPECT_EQ(plain[3], "[Keep awake]");
  EXPECT_NE(std::find(plain.begin(), plain.end(), "  awake-off|Turn off|on"), plain.end());
  EXPECT_NE(std::find(plain.begin(), plain.end(), "  awake-morning|Until 8:00 AM|on"), plain.end());
}

// The menu the tray icon carries after a rebuild.
std::vector<std::string> shown_menu(TrayWorld& world) {
  // The icon's menu is read right after this, so a test must have built the tray before it calls
  // this helper.
  rebuild_tray(world.ctx());
  return menu_lines(world.shell->tray->menu.items);
}

// Compares whole lines, including the two leading spaces of a submenu item and the on or off at
// the end, so a match also proves where the item sits and whether it is enabled.
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// At 23:30 the next 8:00 falls on the following day and the label says "tomorrow"; at 6:00 it is
// still ahead on the same day. The time zone is fixed so that the result doesn't depend on the
// machine.
TEST(TrayRebuild, ShowsKeepAwakeStateAndTheMorningChoiceByLocalTime) {
  ScopedTimeZone zone("Europe/Berlin");
  TrayWorld world;
  ASSERT_TRUE(build_tray(world.ctx()).ok());

  world.keepAwake.now = local_ms(2024, 6, 12, 23, 30);
  EXPECT_TRUE(has_line(shown_menu(world), "  awake-morning|Until tomorrow 8:00 AM|on"));
  world.keepAwake.now = local_ms(2024, 6, 12, 6, 0);
  EXPECT_TRUE(has_line(shown_menu(world), "  awake-morning|Until 8:00 AM|on"));

  // A schedule keeps the computer awake: "Turn off" stays disabled, the state line names it.
  keep_awake::Settings settings;
  // June 12, 2024 is a Wednesday, day 2 when Monday is 0. Equal start and end times cover the
  // whole day, so at 6:00 the schedule holds until the next midnight, shown as 12:00 AM.
  settings.schedules = {keep_awake::testing::schedule("o", "", {2}, "00:00", "00:00")};
  ASSERT_TRUE(keep_awake::set_keep_awake_settings(*world.keepAwake.state, settings).ok());
  auto lines = shown_menu(world);
  EXPECT_TRUE(has_line(lines, "  awake-status|Awake · schedule until 12:00 AM|off"));
  EXPECT_TRUE(has_line(lines, "  awake-off|Turn off|off"));

  // A choice made by hand takes the state line over from the schedule that still runs. It also
  // enables "Turn off", which depends on there being such a choice and not on the computer being
  // awake.
  ASSERT_TRUE(keep_awake::set_keep_awake_once(*world.keepAwake.state, keep_awake::OnceMode::UntilTurnedOff).ok());
  lines = shown_menu(world);
  EXPECT_TRUE(has_line(lines, "  awake-status|Awake until you turn it off|off"));
  EXPECT_TRUE(has_line(lines, "  awake-off|Turn off|on"));
}

// A rebuild updates the icon's image, tooltip and menu before it sends the state to the panel. Two
// approvals put the summary at level 1, so the image must equal tray_image(1).
TEST(TrayRebuild, SetsImageTooltipAndMenuThenTellsThePanel) {
  TrayWorld world;
  world.tray->set_snapshot(Json::parse(R"({"signedIn": true, "waiting": 2, "mentions": 1, "todosAttention": 3})"));
  ASSERT_TRUE(build_tray(world.ctx()).ok());
  world.clear_calls();

  rebuild_tray(world.ctx());
  EXPECT_EQ(world.shell->calls,
            (std::vector<std::string>{"set_tray_image", "set_tray_tooltip Quorvane · Needs you · 2 to approve, 1 mention, 3 to-dos",
                                      "set_tray_menu", "emit_to tray tray:state"}));
  EXPECT_EQ(world.shell->tray->image.rgba, tray_image(1).rgba);
  EXPECT_EQ(menu_lines(world.shell->tray->menu.items)[1], "waiting|Review 2 waiting for your OK…|on");

  // The panel gets the state once it exists.
  ASSERT_TRUE(panel_window(world.ctx()).ok());
  world.tray->set_local(Json{{"available", false}});
  rebuild_tray(world.ctx());
  auto sent = world.shell->emitted_named("tray:state");
  // The send from the first rebuild shows up among the calls but not here, because the panel's
  // window did not exist then. Just the second rebuild's state is delivered.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "tray");
  EXPECT_EQ(sent[0].payload["snapshot"]["waiting"], 2);
  EXPECT_EQ(sent[0].payload["local"], Json({{"available", false}}));
  EXPECT_EQ(sent[0].payload["keepAwake"]["platform"], "linux");
}

// When the desktop has no tray, build_tray passes the shell's error on unchanged and starts no
// status threads. rebuild_tray must still work then: it skips the image, tooltip and menu but
// sends the state to the panel.
TEST(TrayRebuild, WithoutAnIconOnlyTellsThePanel) {
  TrayWorld world;
  world.shell->tray_error = "There is no system tray on this desktop.";
  auto built = build_tray(world.ctx());
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(built.error(), "There is no system tray on this desktop.");
  EXPECT_EQ(world.pending_tasks(), 0u);
  world.clear_calls();
  rebuild_tray(world.ctx());
  EXPECT_EQ(world.shell->calls, std::vector<std::string>{"emit_to tray tray:state"});
}

TEST(TrayImages, FollowTheAppIconFamilyAndLevel) {
  // This has to be a reference: tray_image reads the shared value on each call, so assigning to it
  // here switches the images. It goes back to 0 at the end because later tests in the same process
  // would see it too.
  auto& family = app_icon::current_app_icon();
  family = 0;
  const auto signal0 = tray_image(0), signal1 = tray_image(1), signal2 = tray_image(2);
  for (const auto* image : {&signal0, &signal1, &signal2}) {
    EXPECT_EQ(image->width, 32);
    EXPECT_EQ(image->height, 32);
    // Four bytes per pixel: 32 * 32 * 4 = 4096.
    EXPECT_EQ(image->rgba.size(), 32u * 32u * 4u);
  }
  EXPECT_NE(signal0.rgba, signal1.rgba);
  EXPECT_NE(signal0.rgba, signal2.rgba);

  family = 2;  // paper
  // The same level in another family must look different. The rebuild below then has to put this
  // very image on the icon, which shows that it follows the family as well as the level.
  const auto paper1 = tray_image(1);
  EXPECT_NE(paper1.rgba, signal1.rgba);
  TrayWorld world;
  world.tray->set_snapshot(Json::parse(R"({"signedIn": true, "waiting": 1})"));
  ASSERT_TRUE(build_tray(world.ctx()).ok());
  rebuild_tray(world.ctx());
  EXPECT_EQ(world.shell->tray->image.rgba, paper1.rgba);

  family = 9;  // reads as signal
  EXPECT_EQ(tray_image(1).rgba, signal1.rgba);
  family = 0;
}

}  // namespace
}  // namespace qv::tray
