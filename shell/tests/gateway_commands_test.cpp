// The gateway commands: the sidecar command lines they run in the installed copy and in a
// development build, the disconnect rules, the refusal, secrets kept off the command line, and the
// status handed to the tray.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "gateway_test_support.h"
#include "app/commands.h"
#include "gateway/gateway_commands.h"
#include "gateway/page_answers.h"
#include "tray/tray_state.h"
#include "window/app.h"
#include "window/fake_shell.h"

using namespace qv;
using namespace qv::gateway;
using namespace qv::testing_support;
using Calls = std::vector<std::vector<std::string>>;

namespace {

const char* kName = "quorvane-gateway";
const std::string kServer = "https://q.example";
const std::string kToken = "qc_0123456789abcdefABCDEF-_";

const std::vector<std::string> kStatus{"status", "--json"};
const std::vector<std::string> kServiceStatus{"service", "status", "--json"};
const std::vector<std::string> kInstall{"service", "install", "--json"};
const std::vector<std::string> kUninstall{"service", "uninstall", "--json"};

class GatewayCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    install_standin(dir.path(), kName);
    env.set("QV_STANDIN_DIR", dir.str());
  }
  // The sidecar answers "status --json" with `status`; every other line succeeds silently unless
  // `extra` (bash case branches) says otherwise.
  void answers(const std::string& status, const std::string& extra = "") const {
    write_scenario(dir.path(), kName,
                   "case \"$*\" in\n" + extra + "\n  \"status --json\") echo '" + status + "' ;;\n"
                   "  \"service status --json\") echo '{\"installed\":true}' ;;\nesac\n");
  }
  Calls calls() const { return read_calls(dir.path(), kName); }
  std::string input_of_call(int n) const { return read_file(dir / ("quorvane-gateway.stdin." + std::to_string(n))); }

  TempDir dir;
  ScopedEnv env;
  GatewayRunner gateway{RunnerConfig{dir.str()}};
};

bool token_in_any_argument(const Calls& calls) {
  for (const auto& call : calls)
    for (const auto& arg : call)
      if (arg.find(kToken) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST_F(GatewayCommands, ConnectInADevelopmentBuild) {
  answers(R"({"connections":[{"server":"https://q.example"}]})");
  auto status = connect_gateway(gateway, /*installed=*/false, kServer, kToken);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(calls(), (Calls{{"connect", "--server", kServer, "--token-stdin", "--json"}, kStatus, kServiceStatus}));
  EXPECT_EQ(input_of_call(0), kToken + "\n");
  EXPECT_FALSE(token_in_any_argument(calls()));
  EXPECT_EQ((*status)["managesService"], false);
  EXPECT_EQ((*status)["status"]["connections"][0]["server"], kServer);
}

TEST_F(GatewayCommands, ConnectInTheInstalledCopyInstallsTheService) {
  answers(R"({"connections":[{}]})");
  auto status = connect_gateway(gateway, /*installed=*/true, kServer, kToken);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(calls(),
            (Calls{{"connect", "--server", kServer, "--token-stdin", "--json"}, kInstall, kStatus, kServiceStatus}));
  EXPECT_EQ((*status)["managesService"], true);
}

TEST_F(GatewayCommands, ConnectStopsAtTheFirstFailedStep) {
  answers("{}", R"(  connect*) echo '{"error":"That token was already used."}'; exit 1 ;;)");
  auto failed = connect_gateway(gateway, true, kServer, kToken);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "That token was already used.");
  EXPECT_EQ(calls().size(), 1u);

  std::filesystem::remove(dir / "quorvane-gateway.calls");
  answers("{}", R"(  "service install --json") echo "Access is denied." >&2; exit 5 ;;)");
  failed = connect_gateway(gateway, true, kServer, kToken);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Access is denied.");
  EXPECT_EQ(calls(), (Calls{{"connect", "--server", kServer, "--token-stdin", "--json"}, kInstall}));
}

TEST_F(GatewayCommands, DisconnectKeepsOrRemovesTheService) {
  struct Case {
    const char* what;
    std::string status_answer;  // of the connections check
    bool uninstalled;
  };
  const Case cases[] = {
      {"an empty connections array decides on its own", R"({"connections":[],"server":"https://q.example"})", true},
      {"no connections member, a server", R"({"server":"https://q.example"})", false},
      {"a remaining connection", R"({"connections":[{"server":"https://b.example"}]})", false},
      {"connections not an array, empty server", R"({"connections":"x","server":""})", true},
      {"nothing configured", "{}", true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir / "quorvane-gateway.calls");
    answers(c.status_answer);
    auto status = disconnect_gateway(gateway, true, {DisconnectTarget::By::Server, kServer});
    ASSERT_TRUE(status) << c.what << ": " << status.error();
    Calls expected{{"disconnect", "--server", kServer, "--json"}, kStatus};
    if (c.uninstalled) expected.push_back(kUninstall);
    expected.push_back(kStatus);
    expected.push_back(kServiceStatus);
    EXPECT_EQ(calls(), expected) << c.what;
  }
}

TEST_F(GatewayCommands, DisconnectByTokenAndWhenTheCheckFails) {
  // The connections check fails: the service is left as it is.
  write_scenario(dir.path(), kName, R"(case "$*" in "status --json") exit 1 ;; esac)");
  auto status = disconnect_gateway(gateway, true, {DisconnectTarget::By::Token, kToken});
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(calls(), (Calls{{"disconnect", "--token-stdin", "--json"}, kStatus, kStatus, kServiceStatus}));
  EXPECT_EQ(input_of_call(0), kToken + "\n");
  EXPECT_FALSE(token_in_any_argument(calls()));

  // A development build never looks at the service.
  std::filesystem::remove(dir / "quorvane-gateway.calls");
  answers("{}");
  status = disconnect_gateway(gateway, false, {DisconnectTarget::By::Server, kServer});
  ASSERT_TRUE(status);
  EXPECT_EQ(calls(), (Calls{{"disconnect", "--server", kServer, "--json"}, kStatus, kServiceStatus}));
}

TEST_F(GatewayCommands, KeepRunning) {
  auto refused = keep_gateway_running(gateway, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Agents run in the background from the installed Quorvane app. This copy is a test or development "
            "build, so it leaves that alone: open the installed app instead.");
  EXPECT_EQ(refused.error().size(), 160u);
  EXPECT_FALSE(std::filesystem::exists(dir / "quorvane-gateway.calls")) << "nothing runs";

  answers("{}");
  auto status = keep_gateway_running(gateway, true);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(calls(), (Calls{kInstall, kStatus, kServiceStatus}));
}

TEST_F(GatewayCommands, ClaudeWhere) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(claude_where_args("wsl", std::nullopt, false), (Args{"claude-where", "set", "wsl", "--json"}));
  EXPECT_EQ(claude_where_args("wsl", "Ubuntu", true),
            (Args{"claude-where", "set", "wsl", "--distro", "Ubuntu", "--quick", "--json"}));
  EXPECT_EQ(claude_where_args("windows", "Ubuntu", true), (Args{"claude-where", "set", "windows", "--quick", "--json"}));
  EXPECT_EQ(claude_where_args(std::nullopt, "Ubuntu", false), (Args{"claude-where", "--json"}));

  write_scenario(dir.path(), kName, R"(echo "probing"; echo '{"place":"wsl","distros":["Ubuntu"]}')");
  auto answer = claude_where(gateway, "auto", std::nullopt, true);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->dump(), R"({"place":"wsl","distros":["Ubuntu"]})");
}

// Through the command table: the status reaches the tray; refusals store nothing.
TEST(GatewayCommandTable, StatusIsStoredForTheTray) {
  auto shell = std::make_shared<window::FakeShell>();
  window::App app(shell);
  auto tray = std::make_shared<tray::TrayState>();
  app.manage(tray);
  commands::CommandRegistry registry;
  register_gateway_commands(registry);

  auto call = [&](const std::string& name, Json args) {
    std::promise<commands::Reply> answered;
    commands::invoke(app, registry, {name, "main", std::move(args), [&](commands::Reply r) { answered.set_value(r); }, {}});
    return answered.get_future().get();
  };

  auto refused = call("gateway_connect", Json{{"server", "ftp://x"}, {"token", kToken}});
  ASSERT_TRUE(refused.is_error());
  EXPECT_EQ(refused.error(), "That isn't a server address.");
  refused = call("gateway_keep_running", Json::object());
  ASSERT_TRUE(refused.is_error());
  EXPECT_TRUE(tray->local().is_null()) << "a failed command stores nothing";
  auto told_panel = [&] { return std::count(shell->calls.begin(), shell->calls.end(), "emit_to tray tray:state"); };
  EXPECT_EQ(told_panel(), 0);

  // No sidecar beside the test program.
  auto status = call("gateway_status", Json::object());
  ASSERT_TRUE(status.is_value());
  EXPECT_EQ(status.value().dump(), R"({"available":false})");
  EXPECT_EQ(tray->local(), status.value());
  EXPECT_EQ(told_panel(), 1) << "the tray is rebuilt and the panel told";
}

// Pages tell their computer by the token's last six characters; the token itself stays here.
TEST(GatewayStatusForPages, TokensBecomeTheirSuffixes) {
  const std::string token = std::string(kToken);
  const Json status = {
      {"available", true},
      {"status", {{"server", "https://old"}, {"token", token},
                  {"connections", Json::array({Json{{"server", "https://a"}, {"token", token}, {"gatewayId", "g1"}},
                                               Json{{"server", "https://b"}, {"token", "abc"}},
                                               Json{{"server", "https://c"}, {"token", 5}},
                                               Json{{"server", "https://d"}}})}}},
      {"service", {{"installed", true}}}};
  const Json shown = status_for_pages(status);
  EXPECT_EQ(shown.dump().find(token), std::string::npos) << shown.dump();
  const std::string suffix = token.substr(token.size() - 6);
  EXPECT_EQ(shown["status"]["tokenSuffix"], suffix);
  EXPECT_EQ(shown["status"]["connections"][0], (Json{{"server", "https://a"}, {"gatewayId", "g1"}, {"tokenSuffix", suffix}}));
  EXPECT_EQ(shown["status"]["connections"][1], (Json{{"server", "https://b"}, {"tokenSuffix", "abc"}}));
  EXPECT_EQ(shown["status"]["connections"][2], (Json{{"server", "https://c"}}));
  EXPECT_EQ(shown["status"]["connections"][3], (Json{{"server", "https://d"}}));
  EXPECT_EQ(shown["service"], status["service"]);
  EXPECT_EQ(status_for_pages(Json(nullptr)), Json::object());
  EXPECT_EQ(status_for_pages(Json{{"available", false}}), (Json{{"available", false}}));
  EXPECT_EQ(status_for_pages(Json{{"status", "text"}}), Json::object());
}

// What the tray panel is sent carries no token either, while the host keeps it for the sidecar.
TEST(GatewayStatusForPages, TheTrayPanelGetsNoToken) {
  auto shell = std::make_shared<window::FakeShell>();
  window::App app(shell);
  auto tray = std::make_shared<tray::TrayState>();
  app.manage(tray);
  ASSERT_TRUE(shell->create_window({.label = "tray", .url = "quorvane://localhost/tray.html"}));
  const Json status = {{"available", true},
                       {"status", {{"connections", Json::array({Json{{"server", "https://a"}, {"token", kToken}}})}}}};
  store_status_for_tray(app, status);
  EXPECT_EQ(tray->local(), status);
  const auto sent = shell->emitted_named("tray:state");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().payload.dump().find(kToken), std::string::npos) << sent.back().payload.dump();
  EXPECT_EQ(sent.back().payload["local"]["status"]["connections"][0]["tokenSuffix"],
            std::string(kToken).substr(std::string(kToken).size() - 6));
}
