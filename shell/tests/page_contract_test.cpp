// What the host hands the pages, written down where the pages' own tests read it back: each answer
// and event a page reads, as the host's real builders make it from a sidecar's full answers. A
// member renamed here fails below; written anew (QV_WRITE_PAGE_CONTRACT=1), it fails the page's
// contract test (web/src/computers/hostContract.test.tsx) until the page reads the new name too.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gateway/page_answers.h"
#include "keep_awake/commands.h"
#include "keep_awake/keep_awake.h"
#include "keep_awake_test_support.h"
#include "speech/download.h"
#include "speech/models.h"
#include "speech/transcribe.h"
#include "tray/tray.h"
#include "updates/release.h"
#include "updates/updater.h"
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
      << "QV_WRITE_PAGE_CONTRACT=1 and make the page read it (web/src/computers/hostContract.test.tsx).";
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

// Keep-awake answers the same record to "keep_awake_state", "keep_awake_set" and "keep_awake_once",
// and sends it as "keep-awake:state" after each change; one fixture for each reason the page words.
TEST(PageContract, KeepAwake) {
  keep_awake::testing::World world;  // Wednesday noon, on mains, at the clock below
  ASSERT_EQ(world.now.load(), 1'700'000'000'000);
  auto shell = std::make_shared<window::FakeShell>();
  window::App app(shell);
  app.manage(world.state);
  commands::CommandRegistry registry;
  keep_awake::register_keep_awake_commands(registry);
  const auto call = [&](const std::string& name, Json args) {
    auto reply = keep_awake::testing::call_command(app, registry, name, std::move(args));
    EXPECT_TRUE(reply.is_value()) << name << ": " << (reply.is_error() ? reply.error() : "no answer");
    return reply.is_value() ? reply.value() : Json();
  };
  const Json office = {{"id", "office"}, {"name", "Office"}, {"days", {2}},
                       {"start", "09:00"},  {"end", "17:00"},   {"enabled", true}};

  world.state->workingHere = 2;
  holds("keep_awake_set", call("keep_awake_set", {{"settings", {{"whileAgents", true}}}}));

  call("keep_awake_set", {{"settings", {{"schedules", {office}}, {"whileAgents", true}, {"keepDisplay", true}}}});
  holds("keep_awake_state", call("keep_awake_state", Json::object()));

  holds("keep_awake_once", call("keep_awake_once", {{"until", world.now + 2 * 3'600'000}}));

  ASSERT_TRUE(shell->create_window({.label = "main", .url = "quorvane://localhost/index.html"}));
  keep_awake::start_keep_awake(app);
  world.source = platform::PowerSource::Battery;
  keep_awake::evaluate_keep_awake(*world.state);
  const auto sent = shell->emitted_named("keep-awake:state");
  ASSERT_FALSE(sent.empty());
  holds("keep_awake_state_event", sent.back().payload);
}

// Speech: "speech_status" (also the answer of "speech_download_model" and "speech_delete_model"),
// the download's progress messages, and "speech_transcribe"'s answer.
TEST(PageContract, Speech) {
  QTemporaryDir data;  // stands in for $XDG_DATA_HOME
  QTemporaryDir exe;   // stands in for the executable's folder
  const QByteArray saved = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", data.path().toUtf8());
  const auto sized = [](const std::filesystem::path& path, std::uint64_t size) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).close();
    std::filesystem::resize_file(path, size);
  };
  const speech::WhisperModel base = *speech::find_model("base");
  sized(std::filesystem::path(*speech::models_dir()) / base.file, base.size);
  sized(std::filesystem::path(exe.path().toStdString()) / speech::kEngineProgram, speech::kMinEngineBytes);
  const Json status = speech::speech_status_json(exe.path().toStdString());
  if (saved.isNull()) qunsetenv("XDG_DATA_HOME");
  else qputenv("XDG_DATA_HOME", saved);
  holds("speech_status", status);

  const speech::WhisperModel small = *speech::find_model("small");
  Json progress = Json::array();
  speech::ProgressThrottle throttle([&](const Json& message) { progress.push_back(message); }, small.size);
  throttle.report("downloading", 12'000'000);
  throttle.report("checking", small.size);
  holds("speech_download_progress", progress);

  auto transcript = speech::read_transcript(
      R"({"result":{"language":"en"},"transcription":[{"text":" The build is green "},{"text":" again.\n"}]})", "base");
  ASSERT_TRUE(transcript.ok()) << transcript.error();
  holds("speech_transcribe", *transcript);
}

// Updates: "update_setup", "update_check" with a newer release, and "update_install"'s progress.
TEST(PageContract, Updates) {
  holds("update_setup", updates::update_setup_json({}, "https://updates.example/quorvane/desktop/latest.json", "0.6.9",
                                                    false));

  const Json release = {{"version", "0.7.0"},
                        {"notes", "Faster huddles."},
                        {"pub_date", "2026-12-01T09:30:00Z"},
                        {"url", "https://updates.example/quorvane-0.7.0.run"},
                        {"signature", "c2lnbmF0dXJl"}};
  auto read = updates::read_release(release.dump(), "0.6.9");
  ASSERT_TRUE(read.ok() && read->has_value()) << (read.ok() ? "no update" : read.error());
  holds("update_check", updates::update_info_json(**read));

  holds("update_install_progress", Json::array({updates::install_started_message(48'000'000),
                                                updates::install_progress_message(12'000'000),
                                                updates::install_finished_message()}));
}

// The main page hears "frame:navigating" when a frame of it (an app's) starts leaving for a page of its own.
TEST(PageContract, FrameNavigating) {
  const auto payload = window::frame_navigation({.frame_document = true, .initiator = "", .url = "https://apps.example/elsewhere.html"});
  ASSERT_TRUE(payload);
  holds("frame_navigating_event", window::event_message(window::kFrameNavigatingEvent, *payload));
}

}  // namespace
}  // namespace qv
