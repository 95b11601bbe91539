// The tray's shared state as the main window feeds it, the icon's handlers and the menu's actions.
#include <gtest/gtest.h>

#include "keep_awake/settings.h"
#include "tray/summary.h"
#include "tray_test_support.h"

namespace qv::tray {
namespace {

using namespace testing;

// Sends commands as the main window and counts how often keep-awake is evaluated. The count comes
// from replacing the power source with a function that captures the fixture, so it must not be
// called after the fixture is gone.
struct TrayCommands : ::testing::Test {
  TrayWorld world;
  window::App app{world.shell};
  commands::CommandRegistry registry;
  std::atomic<int> evaluations{0};

  TrayCommands() {
    app.manage(world.tray);
    app.manage(world.keepAwake.state);
    register_tray_commands(registry);
    // Every evaluation reads the power source once.
    world.keepAwake.state->env->power_source = [this] {
      ++evaluations;
      return platform::PowerSource::Mains;
    };
  }
  commands::Reply call(const std::string& name, Json args = Json::object()) {
    return keep_awake::testing::call_command(app, registry, name, std::move(args), "main");
  }
};

// Until the main window has sent anything, the snapshot is a signed-in, connecting placeholder,
// which avoids a "Not signed in" tray at start. The gateway part stays null until a read has
// stored something.
TEST_F(TrayCommands, StateBeforeAnySnapshot) {
  auto reply = call("tray_state");
  ASSERT_TRUE(reply.is_value());
  EXPECT_EQ(reply.value()["snapshot"], Json::parse(R"({"signedIn": true, "connection": "connecting"})"));
  EXPECT_TRUE(reply.value()["local"].is_null());
  EXPECT_EQ(reply.value()["keepAwake"], keep_awake::keep_awake_state_json(*world.keepAwake.state));
  EXPECT_EQ(world.tray->panel_height(), 560);
  EXPECT_TRUE(world.tray->closeToTray);
  EXPECT_FALSE(world.tray->hidePending);
}

TEST_F(TrayCommands, SetStateStoresRebuildsAndReEvaluatesOnlyWhenTheCountChanges) {
  // The window has to exist for the tray:state event checked below to be recorded.
  ASSERT_TRUE(panel_window(world.ctx()).ok());
  // Starting at 2 makes the first snapshot, which also says 2, a change of nothing: it is stored
  // and sent on, but the evaluation count stays at 0.
  world.keepAwake.state->workingHere = 2;

  const Json snapshot = {{"signedIn", true}, {"workingHere", 2}, {"working", 2}, {"workspaceName", "Acme"}};
  ASSERT_TRUE(call("tray_set_state", {{"snapshot", snapshot}}).is_value());
  EXPECT_EQ(world.tray->snapshot(), snapshot);
  EXPECT_EQ(world.shell->emitted_named("tray:state").back().payload["snapshot"], snapshot);
  EXPECT_EQ(evaluations, 0);

  struct Step {
    Json workingHere;  // null: the key is missing
    std::uint64_t count;
    int evaluations;
  };
  // The evaluation counts add up over the rows. From 2, the 3 is a change (1) and -1 reads as 0
  // (2). Then 1.5, the missing key and "4" read as 0 too, so nothing is evaluated, and the final 1
  // is a change again (3).
  const Step steps[] = {{3, 3, 1}, {-1, 0, 2}, {1.5, 0, 2}, {nullptr, 0, 2}, {"4", 0, 2}, {1, 1, 3}};
  for (const auto& step : steps) {
    Json next = {{"signedIn", true}};
    if (!step.workingHere.is_null()) next["workingHere"] = step.workingHere;
    call("tray_set_state", {{"snapshot", next}});
    EXPECT_EQ(world.keepAwake.state->workingHere, step.count) << step.workingHere.dump();
    EXPECT_EQ(evaluations, step.evaluations) << step.workingHere.dump();
  }

  // Anything is accepted; a value that is not an object reads as signed out.
  EXPECT_TRUE(call("tray_set_state", {{"snapshot", "garbage"}}).is_value());
  EXPECT_EQ(tray_summary(world.tray->snapshot()).text, "Not signed in");
  // The snapshot's value may be anything, but the argument itself is required.
  EXPECT_TRUE(call("tray_set_state", Json::object()).is_error());
}

// Follows the count from the snapshot into the keep-awake state: with whileAgents on, one agent
// working here is enough to make it active, and the reason carries the number.
TEST_F(TrayCommands, WorkingAgentsKeepTheComputerAwakeThroughTheSnapshot) {
  keep_awake::Settings settings;
  settings.whileAgents = true;
  world.keepAwake.set_settings(settings);
  call("tray_set_state", {{"snapshot", {{"signedIn", true}, {"workingHere", 1}}}});
  auto state = keep_awake::keep_awake_state(*world.keepAwake.state);
  EXPECT_TRUE(state.active);
  EXPECT_EQ(state.reason, Json::parse(R"({"kind": "agents", "working": 1})"));
}

// The stored gateway state would allow a pause item, yet the first menu leaves it out. Such items
// have to wait for a rebuild. In the tooltip the last "Quorvane" is the fallback for a missing
// workspace name.
TEST(TrayIcon, IsBuiltWithoutGatewayItemsAndStartsTheStatusThreads) {
  TrayWorld world;
  world.tray->set_local(Json::parse(R"({"status": {"connections": [{}]}, "service": {"installed": true}})"));
  ASSERT_TRUE(build_tray(world.ctx()).ok());
  const auto& tray = *world.shell->tray;
  EXPECT_EQ(tray.id, "quorvane");
  EXPECT_FALSE(tray.menu_on_left_click);
  EXPECT_EQ(tray.tooltip, "Quorvane · All good · Quorvane");
  for (const auto& line : menu_lines(tray.menu.items)) EXPECT_EQ(line.find("pause|"), std::string::npos) << line;
  EXPECT_EQ(world.pending_tasks(), 2u);  // the start-up read and the poll

  // An unavailable gateway is a result as well, so it replaces the old local state instead of
  // leaving it to go stale.
  world.gatewayStatus = Json{{"available", false}};
  world.gatewayPresent = false;
  world.run_next_task();  // the start-up read stores whatever it finds
  EXPECT_EQ(world.tray->local(), Json({{"available", false}}));
}

// The right click and the double click must not even create the panel window, so the check is for
// its absence and not just for being hidden.
TEST(TrayIcon, OnlyALeftClickOpensThePanel) {
  TrayWorld world;
  ASSERT_TRUE(build_tray(world.ctx()).ok());
  auto click = world.shell->tray->on_click;
  click({window::TrayClick::Button::Right, window::TrayClick::Kind::Click, {}, window::Rect{100, 10, 16, 16}});
  click({window::TrayClick::Button::Left, window::TrayClick::Kind::DoubleClick, {}, window::Rect{100, 10, 16, 16}});
  EXPECT_FALSE(world.shell->has_window("tray"));
  click({window::TrayClick::Button::Left, window::TrayClick::Kind::Click, {}, window::Rect{100, 10, 16, 16}});
  ASSERT_TRUE(world.shell->has_window("tray"));
  EXPECT_TRUE(world.shell->windows["tray"].visible);
}

TEST(TrayMenuActions, OpenNavigateQuitAndIgnoreTheUnknown) {
  TrayWorld world;
  world.add_main_window();
  ASSERT_TRUE(build_tray(world.ctx()).ok());
  auto choose = world.shell->tray->on_menu_item;
  world.clear_calls();

  choose("open");
  EXPECT_EQ(world.shell->calls, (std::vector<std::string>{"show main", "unminimize main", "set_focus main"}));

  // Both items lead to a place in the main window through tray:navigate: the approvals, and the
  // device part of the account settings.
  choose("waiting");
  choose("awake-settings");
  auto navigated = world.shell->emitted_named("tray:navigate");
  ASSERT_EQ(navigated.size(), 2u);
  EXPECT_EQ(navigated[0].payload, Json({{"kind", "approvals"}}));
  EXPECT_EQ(navigated[1].payload, Json({{"kind", "settings"}, {"tab", "account"}, {"accountPart", "device"}}));

  world.clear_calls();
  // An unknown id and the "status" line, which is a disabled label, must cause no window call and
  // queue no task.
  choose("no-such-item");
  choose("status");
  EXPECT_TRUE(world.shell->calls.empty());
  EXPECT_EQ(world.pending_tasks(), 2u);  // only build_tray's two status threads

  choose("quit");
  EXPECT_EQ(world.shell->exit_code, 0);
}

// The menu handler queues one task per choice and leaves the work to it. From 23:30, one hour adds
// 3,600,000 ms and four add 14,400,000, while the morning choice takes the next 8:00 local time,
// on June 13. The zone is fixed because that last result depends on it.
TEST(TrayMenuActions, KeepAwakeChoicesRunOnThreadsOfTheirOwn) {
  keep_awake::testing::ScopedTimeZone zone("Europe/Berlin");
  TrayWorld world;
  const std::int64_t now = keep_awake::testing::local_ms(2024, 6, 12, 23, 30);
  world.keepAwake.now = now;
  auto once = [&] { return world.keepAwake.settings().once; };
  auto choose_and_run = [&](const char* id) {
    const auto before = world.pending_tasks();
    on_tray_menu_event(world.ctx(), id);
    // A failed ASSERT inside a lambda leaves just the lambda, so the test goes on with the next
    // choice.
    ASSERT_EQ(world.pending_tasks(), before + 1) << id;
    while (world.pending_tasks() > 0) world.run_next_task();
  };

  choose_and_run("awake-60");
  EXPECT_EQ(once(), keep_awake::Once{now + 3'600'000});
  choose_and_run("awake-240");
  EXPECT_EQ(once(), keep_awake::Once{now + 14'400'000});
  choose_and_run("awake-morning");
  EXPECT_EQ(once(), keep_awake::Once{keep_awake::testing::local_ms(2024, 6, 13, 8, 0)});
  choose_and_run("awake-on");
  // An empty Once means awake with no end and differs from nullopt, which means no choice at all.
  // The settings file is read back as well, to show that the choice was saved.
  EXPECT_EQ(once(), keep_awake::Once{});
  EXPECT_EQ(keep_awake::load_keep_awake_settings(world.keepAwake.settingsPath)->once, keep_awake::Once{});
  choose_and_run("awake-off");
  EXPECT_EQ(once(), std::nullopt);
}

}  // namespace
}  // namespace qv::tray
