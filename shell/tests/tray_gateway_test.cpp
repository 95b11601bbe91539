// Pausing and resuming the gateway's background service from the tray, and the status poll.
#include <gtest/gtest.h>

#include "gateway_test_support.h"
#include "gateway/gateway_commands.h"
#include "gateway/gateway_runner.h"
#include "tray/summary.h"
#include "tray_test_support.h"

namespace qv::tray {
namespace {

using namespace testing;
namespace support = qv::testing_support;

// Compared word for word with the error of both commands, so a change to the sentence has to be
// made here too.
const char* kRefusal =
    "Agents run in the background from the installed Quorvane app. This copy is a test or development build, so it "
    "leaves that alone: open the installed app instead.";

// The world is declared before the app because the app is built from its shell. The constructor
// hands the app the world's own tray and keep-awake state, so what the commands change is what the
// tests read back.
struct TrayGateway : ::testing::Test {
  TrayWorld world;
  window::App app{world.shell};
  commands::CommandRegistry registry;
  TrayGateway() {
    app.manage(world.tray);
    app.manage(world.keepAwake.state);
    register_tray_commands(registry);
  }
  // Runs a command by name and waits for the background tasks, so that their effects are in place
  // when a test looks at the world.
  commands::Reply call(const std::string& name) {
    auto reply = keep_awake::testing::call_command(app, registry, name, Json::object(), "tray");
    commands::wait_for_async_tasks();
    return reply;
  }
};

TEST_F(TrayGateway, ADevelopmentCopyRefusesAndRunsNothing) {
  ASSERT_TRUE(build_tray(world.ctx()).ok());
  // Building the tray made calls to the shell of its own. They are dropped here so that the last
  // check sees only what the refused commands did.
  world.clear_calls();
  for (const char* name : {"gateway_pause", "gateway_resume"}) {
    auto reply = call(name);
    ASSERT_TRUE(reply.is_error()) << name;
    EXPECT_EQ(reply.error(), kRefusal);
  }
  EXPECT_TRUE(world.gatewayRuns.empty());
  EXPECT_TRUE(world.tray->local().is_null());
  EXPECT_TRUE(world.shell->calls.empty());  // the tray is left as it was
}

TEST_F(TrayGateway, AFailedRunAnswersItsSentenceAndStoresNothing) {
  // Lifts the refusal for development copies, so the command gets as far as running the gateway.
  world.installedCopy = true;
  world.gatewayAnswer = [](const auto&) { return Result<Json>(Error{"The gateway took too long and was stopped."}); };
  auto reply = call("gateway_resume");
  ASSERT_TRUE(reply.is_error());
  EXPECT_EQ(reply.error(), "The gateway took too long and was stopped.");
  // Resuming means installing the service. This is the only run: after a failure the status isn't
  // read.
  EXPECT_EQ(world.gatewayRuns, (std::vector<std::vector<std::string>>{{"service", "install", "--json"}}));
  EXPECT_TRUE(world.tray->local().is_null());
  EXPECT_TRUE(world.shell->emitted_named("tray:gateway").empty());

  // From the menu the failure only reaches standard error.
  ::testing::internal::CaptureStderr();
  // A click in the menu has no caller to answer, and its work waits in the world's task list. The
  // loop runs that by hand until nothing is left, including tasks added by other tasks, while
  // standard error is still being captured.
  on_tray_menu_event(world.ctx(), "pause");
  while (world.pending_tasks() > 0) world.run_next_task();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Quorvane: couldn't pause the gateway: The gateway took too long and was stopped.\n");
}

TEST_F(TrayGateway, AnInstalledCopyRunsTheGatewayStoresTheStatusAndTellsThePages) {
  support::TempDir dir;
  support::ScopedEnv env;
  support::install_standin(dir.path(), gateway::kGatewayProgram);
  env.set("QV_STANDIN_DIR", dir.str());
  // The stand-in keeps its service state in a file: install creates it, uninstall removes it.
  support::write_scenario(dir.path(), gateway::kGatewayProgram, R"(state="$QV_STANDIN_DIR/installed"
case "$*" in
  "service install --json") touch "$state"; echo '{"ok":true}' ;;
  "service uninstall --json") rm -f "$state"; echo '{"ok":true}' ;;
  "status --json") if [ -f "$state" ]; then echo '{"connections":[{"server":"https://a"}],"running":true}';
                   else echo '{"connections":[{"server":"https://a"}],"running":false}'; fi ;;
  "service status --json") if [ -f "$state" ]; then echo '{"installed":true,"running":true}';
                           else echo '{"installed":false,"running":false}'; fi ;;
esac)");
  gateway::GatewayRunner runner(gateway::RunnerConfig{dir.str()});
  // Real runs replace the world's prepared answers. Both hooks hold the local runner by reference,
  // so they can't be used once this test's body has ended.
  world.tray->hooks->gateway.run = [&](const std::vector<std::string>& args) { return runner.run(args); };
  world.tray->hooks->gateway.status = [&] { return runner.status_json(true); };
  world.installedCopy = true;
  ASSERT_TRUE(build_tray(world.ctx()).ok());
  ASSERT_TRUE(panel_window(world.ctx()).ok());

  auto reply = call("gateway_resume");
  ASSERT_TRUE(reply.is_value()) << reply.error();
  EXPECT_EQ(reply.value()["service"]["installed"], true);
  // The reply to the caller, the stored status and the event sent to the pages must all be the
  // same JSON.
  EXPECT_EQ(world.tray->local(), reply.value());
  auto menu = menu_lines(world.shell->tray->menu.items);
  // Each menu line reads as id, label and on or off. With the service installed the menu offers to
  // pause; after the pause below it offers to resume.
  EXPECT_NE(std::find(menu.begin(), menu.end(), "pause|Pause agents on this computer|on"), menu.end());
  auto told = world.shell->emitted_named("tray:gateway");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].target, "*");
  EXPECT_EQ(told[0].payload, reply.value());
  // Several state events may have been sent by now; only the latest has to carry the new status.
  EXPECT_EQ(world.shell->emitted_named("tray:state").back().payload["local"], reply.value());

  reply = call("gateway_pause");
  ASSERT_TRUE(reply.is_value()) << reply.error();
  EXPECT_EQ(reply.value()["service"]["installed"], false);
  menu = menu_lines(world.shell->tray->menu.items);
  EXPECT_NE(std::find(menu.begin(), menu.end(), "resume|Resume agents on this computer|on"), menu.end());

  auto calls = support::read_calls(dir.path(), gateway::kGatewayProgram);
  // Each action makes three runs, the change itself and then two status reads, so the uninstall is
  // at index 3. The order of the two reads isn't checked, and more runs after the sixth are
  // allowed.
  ASSERT_GE(calls.size(), 6u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"service", "install", "--json"}));
  EXPECT_EQ(calls[3], (std::vector<std::string>{"service", "uninstall", "--json"}));
}

TEST_F(TrayGateway, ThePollStoresOnlyWhenTheGatewayIsThere) {
  // With no gateway present the poll leaves the stored status null, though there is an answer it
  // could have stored.
  world.gatewayPresent = false;
  world.gatewayStatus = Json{{"available", false}};
  poll_gateway_status(world.ctx());
  EXPECT_TRUE(world.tray->local().is_null());
  refresh_gateway_status(world.ctx());  // the start-up read stores even that
  EXPECT_EQ(world.tray->local(), Json({{"available", false}}));

  // Once the gateway is present, the same poll replaces the "not available" status stored above
  // with the full answer.
  world.gatewayPresent = true;
  world.gatewayStatus = Json::parse(R"({"available": true, "status": {"connections": [{}]}, "service": {"installed": true}})");
  poll_gateway_status(world.ctx());
  EXPECT_EQ(world.tray->local(), world.gatewayStatus);
}

TEST_F(TrayGateway, OtherModulesStoreTheirStatusThroughTheApp) {
  ASSERT_TRUE(panel_window(world.ctx()).ok());
  const Json status = {{"available", true}, {"status", nullptr}, {"service", nullptr}};
  // Takes only the app, so it has to reach the tray through the state that the fixture's
  // constructor gave to the app. The null fields must be stored and sent on as they are.
  set_gateway_status(app, status);
  EXPECT_EQ(world.tray->local(), status);
  EXPECT_EQ(world.shell->emitted_named("tray:state").back().payload["local"], status);
}

}  // namespace
}  // namespace qv::tray
