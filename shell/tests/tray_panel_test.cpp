// The tray panel: where it opens, its height, showing and the delayed hide, and the commands that
// move between the panel and the main window.
#include <gtest/gtest.h>

#include <limits>

#include "tray/placement.h"
#include "tray_test_support.h"

namespace qv::tray {
namespace {

using namespace testing;
using window::Monitor;
using window::Position;
using window::Rect;

// Rows run through place_panel, which centres a 380 wide panel under or over the icon and then
// clamps it 8 inside the work area. For the taskbar row, the icon's centre is 1500 + 12 = 1512, so
// x is 1512 - 190 = 1322. Below would start at 1010 + 24 + 4 = 1038 and run past the area, so the
// panel goes above at 1010 - 4 - 560 = 446.
TEST(TrayPanelPlacement, KeepsThePanelBesideTheIconInsideTheWorkArea) {
  struct Case {
    const char* what;
    Rect icon;
    double height;
    // Without a work area there is no right or bottom edge to clamp to. The left margin of 8 still
    // holds, and the anchor's vertical limits become minus and plus infinity.
    std::optional<Rect> area;
    Position at;
    // The height left after fitting, at most the area's height less 8 at both ends: 728 - 16 = 712
    // for the short screen with a 900 tall panel.
    double shown;
    // What a later resize needs to place the panel again without the icon: x, the icon's top, the
    // y for a panel below it, whether it sits above, and the top and bottom of the work area.
    Anchor anchor;
  };
  const Rect screen{0, 0, 1920, 1040};
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"near the left edge", {92, 10, 16, 16}, 560, screen, {8, 30}, 560, {8, 10, 30, false, 0, 1040}},
      {"near the right edge", {1900, 10, 16, 16}, 560, screen, {1532, 30}, 560, {1532, 10, 30, false, 0, 1040}},
      {"taskbar at the bottom", {1500, 1010, 24, 24}, 560, screen, {1322, 446}, 560, {1322, 1010, 1038, true, 0, 1040}},
      {"too tall to fit above", {1500, 300, 24, 24}, 900, Rect{0, 0, 1920, 1000}, {1322, 8}, 900,
       {1322, 300, 328, true, 0, 1000}},
      {"second monitor to the right", {1930, 10, 20, 20}, 400, Rect{1920, 0, 1280, 1000}, {1928, 34}, 400,
       {1928, 10, 34, false, 0, 1000}},
      {"no monitor known", {100, 1010, 16, 16}, 560, std::nullopt, {8, 1030}, 560, {8, 1010, 1030, false, -inf, inf}},
      // A short screen: the panel is no taller than the work area and stays inside it.
      {"short screen, taskbar at the bottom", {1300, 740, 24, 24}, 900, Rect{0, 0, 1366, 728}, {978, 8}, 712,
       {978, 740, 768, true, 0, 728}},
      {"short screen, panel bar at the top", {1300, 5, 16, 16}, 900, Rect{0, 30, 1366, 738}, {978, 38}, 722,
       {978, 5, 25, false, 30, 768}},
  };
  // The anchor keeps the unclamped y for a panel below, even when the position was clamped. In the
  // last row it holds 5 + 16 + 4 = 25 while the panel is placed at 30 + 8 = 38.
  for (const auto& c : cases) {
    auto placed = place_panel(c.icon, c.height, c.area);
    EXPECT_EQ(placed.position, c.at) << c.what;
    EXPECT_EQ(placed.height, c.shown) << c.what;
    EXPECT_EQ(placed.anchor, c.anchor) << c.what;
  }
}

// The point is in physical pixels and the answer is divided by the scale of the monitor that holds
// it. The left monitor's 3840 by 2080 work area at scale 2 becomes 1920 by 1040, while the right
// one at scale 1 stays as it is. An empty monitor list gives no area instead of a made-up one.
TEST(TrayPanelPlacement, FindsTheWorkAreaOfTheIconsMonitorInLogicalPixels) {
  const std::vector<Monitor> monitors{{"left", {0, 0, 3840, 2160}, {0, 0, 3840, 2080}, 2},
                                      {"right", {3840, 0, 1920, 1080}, {3840, 0, 1920, 1040}, 1}};
  EXPECT_EQ(work_area_for(monitors, {100, 100}), (Rect{0, 0, 1920, 1040}));
  EXPECT_EQ(work_area_for(monitors, {4000, 100}), (Rect{3840, 0, 1920, 1040}));
  EXPECT_EQ(work_area_for(monitors, {-50, -50}), (Rect{0, 0, 1920, 1040}));  // none holds it: the primary
  EXPECT_EQ(work_area_for({}, {0, 0}), std::nullopt);
}

// The page's wish is clamped to 160 through 900 and stored. What is shown may be smaller, because
// size_panel also fits it between the limits held in the anchor.
TEST(TrayPanelHeight, IsClampedAndKeepsAnAbovePanelOnTheIcon) {
  EXPECT_EQ(clamp_panel_height(50), 160);
  EXPECT_EQ(clamp_panel_height(2000), 900);
  EXPECT_EQ(clamp_panel_height(321.5), 321.5);

  TrayWorld world;
  size_panel(world.ctx(), 50);  // no window yet: only stored
  EXPECT_EQ(world.tray->panel_height(), 160);
  EXPECT_TRUE(world.shell->calls.empty());

  ASSERT_TRUE(panel_window(world.ctx()).ok());
  // This stands in for an earlier show: size_panel works from the stored anchor and is given no
  // icon. With the two area limits left at their defaults, nothing is clamped vertically here.
  world.tray->set_anchor({1322, 1010, 1038, true});
  world.clear_calls();
  size_panel(world.ctx(), 2000);
  EXPECT_EQ(world.tray->panel_height(), 900);
  EXPECT_EQ(world.shell->calls, (std::vector<std::string>{"set_position tray", "set_size tray"}));
  // An above panel keeps its bottom edge 4 over the icon's top, so a new height moves its top:
  // 1010 - 900 - 4 = 106. A resize without the move would push the panel over the icon.
  EXPECT_EQ(world.shell->windows["tray"].outer_position, (Position{1322, 1010 - 900 - 4}));
  EXPECT_EQ(world.shell->windows["tray"].inner_size, (window::Size{380, 900}));

  // A panel below the icon grows downwards, so its top stays at the anchor's 30 whatever the
  // height.
  world.tray->set_anchor({8, 10, 30, false});
  size_panel(world.ctx(), 300);
  EXPECT_EQ(world.shell->windows["tray"].outer_position, (Position{8, 30}));

  // On a short screen the page's height is kept, but what shows fits the work area, above the icon
  // or below it.
  world.tray->set_anchor({978, 740, 768, true, 0, 728});
  // The area allows 728 - 16 = 712, so 815 is cut to that. Above the icon the top would be 740 - 4
  // - 712 = 24 and the bottom 736, past the limit of 720, so the panel moves up to 8.
  size_panel(world.ctx(), 815);
  EXPECT_EQ(world.tray->panel_height(), 815);
  EXPECT_EQ(world.shell->windows["tray"].outer_position, (Position{978, 8}));
  EXPECT_EQ(world.shell->windows["tray"].inner_size, (window::Size{380, 712}));
  world.tray->set_anchor({978, 5, 25, false, 30, 768});
  size_panel(world.ctx(), 815);
  EXPECT_EQ(world.shell->windows["tray"].outer_position, (Position{978, 38}));
  EXPECT_EQ(world.shell->windows["tray"].inner_size, (window::Size{380, 722}));
  // A smaller wish brings the shown height back down from 722 to 400. The top stays at 38, since
  // the anchor's 25 still lies above the area's margin at 30 + 8.
  size_panel(world.ctx(), 400);
  EXPECT_EQ(world.shell->windows["tray"].outer_position, (Position{978, 38}));
  EXPECT_EQ(world.shell->windows["tray"].inner_size, (window::Size{380, 400}));
}

// Here the height is stored before any window exists, so the fitting has to happen on the show
// path and not just in size_panel. The click creates the panel and cuts 815 to 712 for the 728
// tall work area.
TEST(TrayPanelClicks, OnAShortScreenTheStoredHeightIsFittedWhenShown) {
  TrayWorld world;
  world.shell->monitor_list = {{"screen", {0, 0, 1366, 768}, {0, 0, 1366, 728}, 1}};
  world.tray->set_panel_height(815);
  on_tray_icon_event(world.ctx(), Rect{1300, 740, 24, 24});
  const auto& panel = world.shell->windows["tray"];
  EXPECT_EQ(panel.outer_position, (Position{978, 8}));
  EXPECT_EQ(panel.inner_size, (window::Size{380, 712}));
}

// panel_window can be called freely: the second call finds the existing window, so a single
// create_window is recorded. The panel starts invisible because placing and showing it are
// separate steps of the click handler.
TEST(TrayPanelWindow, IsCreatedHiddenOnceWithItsAttributes) {
  TrayWorld world;
  ASSERT_TRUE(panel_window(world.ctx()).ok());
  ASSERT_TRUE(panel_window(world.ctx()).ok());
  ASSERT_EQ(world.shell->calls, std::vector<std::string>{"create_window tray"});
  const auto& options = world.shell->windows["tray"].options;
  EXPECT_EQ(options.url, "quorvane://localhost/tray.html");
  EXPECT_EQ(options.title, "Quorvane");
  EXPECT_EQ(options.inner_size, (window::Size{380, 560}));
  EXPECT_FALSE(options.visible);
  EXPECT_FALSE(options.decorations);
  EXPECT_TRUE(options.transparent);
  EXPECT_FALSE(options.shadow);
  EXPECT_TRUE(options.always_on_top);
  EXPECT_TRUE(options.skip_taskbar);
  EXPECT_FALSE(options.resizable);

  // When the window can't be created, the click ends there: the failed attempt is the last call,
  // with no size, position, show or focus after it.
  TrayWorld failing;
  failing.shell->create_window_error = "no web engine";
  on_tray_icon_event(failing.ctx(), Rect{0, 0, 16, 16});
  EXPECT_FALSE(failing.shell->has_window("tray"));
  EXPECT_EQ(failing.shell->calls, std::vector<std::string>{"create_window tray"});
}

// At scale 2 the icon's physical rectangle becomes {1900, 1045, 24, 24} in logical pixels.
// Centring gives 1912 - 190 = 1722, clamped to 1920 - 388 = 1532. Above the icon the top would be
// 1045 - 4 - 560 = 481, clamped to 1040 - 8 - 560 = 472 to keep the bottom margin.
TEST(TrayPanelClicks, ShowBesideTheIconThenHideAfterTheDelay) {
  TrayWorld world;
  world.shell->monitor_list = {{"screen", {0, 0, 3840, 2160}, {0, 0, 3840, 2080}, 2}};
  ASSERT_TRUE(panel_window(world.ctx()).ok());
  world.shell->windows["tray"].scale = 2;
  world.clear_calls();

  on_tray_icon_event(world.ctx(), Rect{3800, 2090, 48, 48});  // physical, at the bottom right
  // The order counts: the panel is told to refresh, then sized and placed while still hidden, and
  // focused last. Showing it earlier would let it appear at its old place or size.
  EXPECT_EQ(world.shell->calls, (std::vector<std::string>{"emit_to tray tray:refresh", "set_size tray",
                                                          "set_position tray", "show tray", "set_focus tray"}));
  const auto& panel = world.shell->windows["tray"];
  EXPECT_TRUE(panel.visible);
  // Above the icon, which sits in the taskbar below the work area: the panel stays inside the area.
  EXPECT_EQ(panel.outer_position, (Position{1920 - 388, 1040 - 8 - 560}));
  EXPECT_EQ(panel.inner_size, (window::Size{380, 560}));
  EXPECT_TRUE(world.tray->anchor().above);

  // Second click: the leaving starts; a third click during the delay changes nothing.
  world.clear_calls();
  on_tray_icon_event(world.ctx(), Rect{3800, 2090, 48, 48});
  // Between the leave event and the end of the delay the window is still visible, so hidePending
  // is what tells a later click that the panel is already going. That click neither sends a second
  // event nor queues a second task.
  EXPECT_TRUE(world.tray->hidePending);
  EXPECT_EQ(world.shell->calls, std::vector<std::string>{"emit_to tray tray:leave"});
  on_tray_icon_event(world.ctx(), Rect{3800, 2090, 48, 48});
  EXPECT_EQ(world.shell->emitted_named("tray:leave").size(), 1u);
  ASSERT_EQ(world.pending_tasks(), 1u);

  world.run_next_task();
  EXPECT_FALSE(world.shell->windows["tray"].visible);
  EXPECT_FALSE(world.tray->hidePending);
}

// A click without a rectangle uses the cursor as an icon of no size: x is 1700 - 190 = 1510 and y
// is 60 + 4 = 64. With no cursor either, the panel goes to the top right corner of the work area,
// at 1920 - 388 = 1532 and 40 + 8 = 48.
TEST(TrayPanelClicks, WithoutTheIconsRectangleFallBackToTheCursorThenTheCorner) {
  TrayWorld world;
  world.shell->monitor_list = {{"screen", {0, 0, 1920, 1080}, {0, 40, 1920, 1040}, 1}};
  world.shell->cursor = Position{1700, 60};
  on_tray_icon_event(world.ctx(), std::nullopt);
  EXPECT_EQ(world.shell->windows["tray"].outer_position, (Position{1510, 64}));

  TrayWorld corner;
  corner.shell->monitor_list = {{"screen", {0, 0, 1920, 1080}, {0, 40, 1920, 1040}, 1}};
  on_tray_icon_event(corner.ctx(), std::nullopt);
  EXPECT_EQ(corner.shell->windows["tray"].outer_position, (Position{1532, 48}));
}

// Two hides leave two delayed tasks in the queue, and the older one must recognise that it is out
// of date. Looking at hidePending alone would not do, because the second hide has set it again by
// the time the first delay ends.
TEST(TrayPanelHide, AnOlderDelayedHideNeverCutsANewerShowShort) {
  TrayWorld world;
  on_tray_icon_event(world.ctx(), Rect{100, 10, 16, 16});
  hide_panel(world.ctx());                     // first hide: its delay starts
  show_panel(world.ctx(), Position{8, 30});    // shown again within the delay
  hide_panel(world.ctx());                     // second hide
  ASSERT_EQ(world.pending_tasks(), 2u);
  EXPECT_EQ(world.shell->emitted_named("tray:leave").size(), 2u);

  world.run_next_task();  // the first delay ends: not its hide any more
  EXPECT_TRUE(world.shell->windows["tray"].visible);
  EXPECT_TRUE(world.tray->hidePending);
  world.run_next_task();
  EXPECT_FALSE(world.shell->windows["tray"].visible);
  EXPECT_FALSE(world.tray->hidePending);

  // A show during the only pending hide wins too.
  show_panel(world.ctx(), Position{8, 30});
  hide_panel(world.ctx());
  show_panel(world.ctx(), Position{8, 30});
  world.run_next_task();
  EXPECT_TRUE(world.shell->windows["tray"].visible);
  EXPECT_FALSE(world.tray->hidePending);
}

// The first call finds no window and the second finds one that was created but not shown. Both
// must leave hidePending clear, or the next click would be taken for one during a hide.
TEST(TrayPanelHide, DoesNothingWithoutAVisiblePanel) {
  TrayWorld world;
  hide_panel(world.ctx());
  ASSERT_TRUE(panel_window(world.ctx()).ok());
  hide_panel(world.ctx());
  EXPECT_FALSE(world.tray->hidePending);
  EXPECT_EQ(world.pending_tasks(), 0u);
  EXPECT_TRUE(world.shell->emitted.empty());
}

// Runs the tray commands through the registry as a page would. world is declared first because app
// is built from its shell, and the app manages the same state pointers, so checks on world see
// what a command changed. Calls come from the "tray" window unless a test names another.
struct TrayPanelCommands : ::testing::Test {
  TrayWorld world;
  window::App app{world.shell};
  commands::CommandRegistry registry;
  TrayPanelCommands() {
    app.manage(world.tray);
    app.manage(world.keepAwake.state);
    register_tray_commands(registry);
    world.add_main_window();
  }
  commands::Reply call(const std::string& name, Json args = Json::object(), const std::string& from = "tray") {
    return keep_awake::testing::call_command(app, registry, name, std::move(args), from);
  }
};

TEST_F(TrayPanelCommands, OpenMainHidesThePanelAndForwardsATarget) {
  on_tray_icon_event(world.ctx(), Rect{100, 10, 16, 16});
  world.shell->windows["main"].minimized = true;
  world.clear_calls();

  // A null target just opens the main window. The panel's leaving starts first, then main is
  // shown, unminimized and focused, in that order.
  auto reply = call("tray_open_main", {{"target", nullptr}});
  ASSERT_TRUE(reply.is_value()) << reply.error();
  EXPECT_TRUE(reply.value().is_null());
  EXPECT_EQ(world.shell->calls, (std::vector<std::string>{"emit_to tray tray:leave", "show main", "unminimize main",
                                                          "set_focus main"}));
  EXPECT_TRUE(world.shell->windows["main"].visible);
  EXPECT_FALSE(world.shell->windows["main"].minimized);

  const Json target = {{"kind", "conversation"}, {"id", "c1"}};
  call("tray_open_main", {{"target", target}});
  auto navigated = world.shell->emitted_named("tray:navigate");
  // Exactly one event after two calls shows that the null target sent none. The target object
  // reaches the main window unchanged.
  ASSERT_EQ(navigated.size(), 1u);
  EXPECT_EQ(navigated[0].target, "main");
  EXPECT_EQ(navigated[0].payload, target);
}

TEST_F(TrayPanelCommands, SizeHideAndCloseToTray) {
  // No panel exists yet, so the command just stores the height, clamped from 2000 to 900. A height
  // that isn't a number is answered with an error.
  EXPECT_TRUE(call("tray_size_panel", {{"height", 2000}}).is_value());
  EXPECT_EQ(world.tray->panel_height(), 900);
  EXPECT_TRUE(call("tray_size_panel", {{"height", "tall"}}).is_error());

  on_tray_icon_event(world.ctx(), Rect{100, 10, 16, 16});
  EXPECT_TRUE(call("tray_hide_panel").is_value());
  EXPECT_TRUE(world.tray->hidePending);

  EXPECT_TRUE(world.tray->closeToTray);
  auto answer = call("tray_set_close_to_tray", {{"on", false}});
  ASSERT_TRUE(answer.is_value());
  // The reply says whether a tray icon exists, not which value was stored, so it is compared with
  // has_tray() and the setting is checked on its own.
  EXPECT_EQ(answer.value(), Json(world.shell->has_tray()));
  EXPECT_FALSE(world.tray->closeToTray);
  EXPECT_TRUE(call("tray_set_close_to_tray", {{"on", "no"}}).is_error());
}

// Turning the setting on succeeds without a tray, but the answer is false, which lets the caller
// know there is no icon to close to. The same call answers true once a tray has been created.
TEST_F(TrayPanelCommands, CloseToTrayAnswersWhetherATrayIsThere) {
  auto without = call("tray_set_close_to_tray", {{"on", true}}, "main");
  ASSERT_TRUE(without.is_value());
  EXPECT_EQ(without.value(), Json(false));
  ASSERT_TRUE(world.shell->create_tray(window::TrayOptions{}).ok());
  auto with = call("tray_set_close_to_tray", {{"on", true}}, "main");
  ASSERT_TRUE(with.is_value());
  EXPECT_EQ(with.value(), Json(true));
}

}  // namespace
}  // namespace qv::tray
