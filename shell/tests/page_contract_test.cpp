// What the host hands the pages, written down where the pages' own tests read it back: each answer
// and event a page reads, as the host's real builders make it from a sidecar's full answers. A
// member renamed here fails below; written anew (QV_WRITE_PAGE_CONTRACT=1), it fails the page's
// contract test (web/src/computers/hostContract.test.ts) until the page reads the new name too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gateway/page_answers.h"
#include "tray/tray.h"
#include "window/app.h"
#include "window/bridge_router.h"
#include "window/fake_shell.h"

namespace qv {
namespace {

const std::filesystem::path kContractDir = std::filesystem::path(QV_TEST_SOURCE_DIR) / "fixtures" / "page_contract";

// A sidecar's status with every member it reports, one connection told the newer way (nested
// gateway and workspace) and one the older way (flat names).
Json sidecar_status() {
  Json nested = {{"server", "https://harbor.example"},
                 {"gatewayId", "gw-desk"},
                 {"gateway", {{"id", "gw-desk"}, {"name", "Desk"}}},
                 {"workspace", {{"name", "Harbor Lab"}}},
                 {"connected", true},
                 {"token", "qc_0123456789abcdefTOKEN1"},
                 {"lastError", "The server didn't answer."}};
  Json flat = {{"serverUrl", "https://second.example/"},
               {"gatewayId", "gw-laptop"},
               {"gatewayName", "Laptop"},
               {"workspaceName", "Second"},
               {"connected", false},
               {"token", "qc_fedcba9876543210TOKEN2"},
               {"lastError", nullptr}};
  return {{"available", true},
          {"status",
           {{"running", true},
            {"claudeCodeVersion", "1.2.3"},
            {"claudeCode", {{"version", "1.2.3"}}},
            {"codexVersion", "0.9.0"},
            {"connections", Json::array({nested, flat})}}},
          {"service", {{"installed", true}, {"running", true}}},
          {"managesService", true},
          {"error", "The service was restarted."}};
}

Json sidecar_claude_where() {
  return {{"ok", true},
          {"supported", true},
          {"selected", {{"where", "wsl"}, {"distro", "Ubuntu"}}},
          {"saved", {{"where", "windows"}}},
          {"windows", {{"version", "1.0.4"}, {"signedIn", true}}},
          {"wsl",
           {{"distros",
             Json::array({{{"name", "Ubuntu"},
                           {"state", "Running"},
                           {"wslVersion", 2},
                           {"isDefault", true},
                           {"probed", true},
                           {"claudeVersion", "1.0.3"},
                           {"signedIn", false},
                           {"home", "/home/maya"}}})}}},
          {"agentFolder", "C:\\Users\\maya\\agents"}};
}

// Compares what the host sends with what the pages' tests read; writes it instead when asked.
void holds(const std::string& name, const Json& sent) {
  const auto file = kContractDir / (name + ".json");
  if (const char* write = std::getenv("QV_WRITE_PAGE_CONTRACT"); write && std::string(write) == "1") {
    std::filesystem::create_directories(kContractDir);
    std::ofstream(file) << sent.dump(2) << "\n";
    return;
  }
  std::ifstream in(file);
  ASSERT_TRUE(in) << file << " is missing: run this test with QV_WRITE_PAGE_CONTRACT=1";
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(Json::parse(text.str()), sent)
      << name << ": the host sends the pages something else than they were checked against. If meant, write it anew with "
      << "QV_WRITE_PAGE_CONTRACT=1 and make the page read it (web/src/computers/hostContract.test.ts).";
}

// "gateway_status", "gateway_connect", "gateway_keep_running", "gateway_disconnect" and the tray's
// pause and resume all answer the status as pages get it.
TEST(PageContract, GatewayStatus) { holds("gateway_status", gateway::status_for_pages(sidecar_status())); }

TEST(PageContract, GatewayClaudeWhere) { holds("gateway_claude_where", gateway::claude_where_for_pages(sidecar_claude_where())); }

// The tray panel reads "tray_state" when it opens and the "tray:state" event after each change.
TEST(PageContract, TrayState) {
  auto shell = std::make_shared<window::FakeShell>();
  window::App app(shell);
  auto tray = std::make_shared<tray::TrayState>();
  app.manage(tray);
  ASSERT_TRUE(shell->create_window({.label = "tray", .url = "quorvane://localhost/tray.html"}));
  tray->set_snapshot({{"signedIn", true}, {"connection", "online"}});
  tray::set_gateway_status(app, sidecar_status());

  holds("tray_state", tray::tray_panel_state(tray::TrayContext::of(app)));
  const auto sent = shell->emitted_named("tray:state");
  ASSERT_FALSE(sent.empty());
  holds("tray_state_event", sent.back().payload);
}

// The main page hears "frame:navigating" when a frame of it (an app's) starts leaving for a page of its own.
TEST(PageContract, FrameNavigating) {
  const auto payload = window::frame_navigation({.frame_document = true, .initiator = "", .url = "https://apps.example/elsewhere.html"});
  ASSERT_TRUE(payload);
  holds("frame_navigating_event", window::event_message(window::kFrameNavigatingEvent, *payload));
}

}  // namespace
}  // namespace qv
