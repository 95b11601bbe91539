// Repairing the gateway's background service at start: who may touch it, and when it is reinstalled.
#include <gtest/gtest.h>

#include <sstream>

#include "gateway_test_support.h"
#include "gateway/gateway_service.h"

using namespace qv;
using namespace qv::gateway;
using namespace qv::testing_support;
using Calls = std::vector<std::vector<std::string>>;

namespace {

const char* kName = "quorvane-gateway";
const std::vector<std::string> kStatus{"status", "--json"};
const std::vector<std::string> kServiceStatus{"service", "status", "--json"};
const std::vector<std::string> kInstall{"service", "install", "--json"};

class GatewayRepair : public ::testing::Test {
 protected:
  void SetUp() override {
    install_standin(dir.path(), kName);
    env.set("QV_STANDIN_DIR", dir.str());
  }
  // `service` may mention $SELF, the sidecar's own path.
  void answers(const std::string& status, const std::string& service, const std::string& install = "") const {
    // The two replies are quoted differently in the generated bash. The status sits in single
    // quotes and is written as plain JSON, while the service reply sits in double quotes so that
    // $SELF expands, which is why its JSON quotes carry backslashes. With no install reply, ":"
    // makes the install succeed and print nothing.
    write_scenario(dir.path(), kName,
                   "SELF=\"" + (dir / kName).string() + "\"\ncase \"$*\" in\n"
                   "  \"status --json\") echo '" + status + "' ;;\n"
                   "  \"service status --json\") echo \"" + service + "\" ;;\n"
                   "  \"service install --json\") " + (install.empty() ? ":" : install) + " ;;\nesac\n");
  }
  std::string repair(bool installed, bool version_changed) {
    // Deletes the old log so that calls() afterwards shows this repair alone; the table test runs
    // many repairs in one folder.
    std::filesystem::remove(dir / "quorvane-gateway.calls");
    std::ostringstream diagnostics;
    refresh_gateway_service_with(gateway, installed, version_changed, diagnostics);
    return diagnostics.str();
  }
  Calls calls() const {
    return std::filesystem::exists(dir / "quorvane-gateway.calls") ? read_calls(dir.path(), kName) : Calls{};
  }

  TempDir dir;
  ScopedEnv env;
  GatewayRunner gateway{RunnerConfig{dir.str()}};
};

}  // namespace

TEST_F(GatewayRepair, ADevelopmentBuildLeavesTheServiceAlone) {
  // An installed but stopped service after an update would otherwise be reinstalled, so the empty
  // call list can only come from the first argument of repair being false.
  answers(R"({"connections":[{}]})", R"({\"installed\":true,\"running\":false})");
  EXPECT_EQ(repair(false, true),
            "Quorvane: this copy isn't the installed app, so it leaves the gateway's background service alone.\n");
  EXPECT_EQ(calls(), Calls{});
}

TEST_F(GatewayRepair, NoSidecarNoTrace) {
  TempDir empty;
  std::ostringstream diagnostics;
  // Both flags would allow a repair, and still no line is written when the folder has no sidecar.
  refresh_gateway_service_with(GatewayRunner(RunnerConfig{empty.str()}), true, true, diagnostics);
  EXPECT_EQ(diagnostics.str(), "");
}

TEST_F(GatewayRepair, WhenTheServiceIsReinstalled) {
  const std::string connected = R"({"connections":[{"server":"https://q.example"}]})";
  struct Case {
    const char* what;
    std::string status, service;
    bool version_changed;
    Calls expected;
  };
  // Once the gateway is connected and the service installed, a stopped service or a foreign path
  // leads to a reinstall. Without a path, the version change alone decides: true adds kInstall,
  // false ends after kServiceStatus. ${SELF^^} is the same path in capitals and counts as foreign,
  // so the comparison is exact. In the last row the number in binary is passed over, program
  // equals $SELF, and the differing path is never consulted.
  const Case cases[] = {
      {"connected to nothing", R"({"connections":[]})", "", true, {kStatus}},
      {"an empty connections array decides over a server", R"({"connections":[],"server":"https://q"})", "", true,
       {kStatus}},
      {"a paused service stays paused, even after an update", connected, R"({\"installed\":false})", true,
       {kStatus, kServiceStatus}},
      {"running this copy's sidecar", connected, R"({\"installed\":true,\"running\":true,\"execPath\":\"$SELF\"})",
       false, {kStatus, kServiceStatus}},
      {"another copy's sidecar", connected,
       R"({\"installed\":true,\"running\":true,\"execPath\":\"/opt/other/quorvane-gateway\"})", false,
       {kStatus, kServiceStatus, kInstall}},
      {"the path in other letter case", R"({"server":"https://q"})",
       R"({\"installed\":true,\"running\":true,\"path\":\"${SELF^^}\"})", false, {kStatus, kServiceStatus, kInstall}},
      {"stopped", connected, R"({\"installed\":true,\"running\":false})", false, {kStatus, kServiceStatus, kInstall}},
      {"no path, after an update", connected, R"({\"installed\":true,\"running\":true})", true,
       {kStatus, kServiceStatus, kInstall}},
      {"no path, no update", connected, R"({\"installed\":true,\"running\":true})", false, {kStatus, kServiceStatus}},
      {"binary a number: program is the one compared", connected,
       R"({\"installed\":true,\"running\":true,\"binary\":5,\"program\":\"$SELF\",\"path\":\"/elsewhere\"})", false,
       {kStatus, kServiceStatus}},
  };
  for (const auto& c : cases) {
    answers(c.status, c.service);
    // Silence is expected in every row, including those that reinstall: a successful reinstall
    // isn't reported.
    EXPECT_EQ(repair(true, c.version_changed), "") << c.what;
    EXPECT_EQ(calls(), c.expected) << c.what;
  }
}

TEST_F(GatewayRepair, AFailedReinstallIsOneLine) {
  // The install reply exits with 1, so the error string of its JSON becomes the end of the
  // diagnostic line.
  answers(R"({"connections":[{}]})", R"({\"installed\":true,\"running\":false})",
          R"(echo '{"error":"The service manager said no."}'; exit 1)");
  EXPECT_EQ(repair(true, false), "Quorvane: couldn't refresh the gateway service: The service manager said no.\n");

  // A failed status read stops silently.
  write_scenario(dir.path(), kName, "exit 3");
  EXPECT_EQ(repair(true, true), "");
  // The log holds the status read alone, so after its failure neither the service status nor the
  // install was tried, even with a changed version.
  EXPECT_EQ(calls(), Calls{kStatus});
}
