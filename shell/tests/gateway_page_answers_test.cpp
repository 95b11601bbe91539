// What pages get of the gateway's answers: only the members the pages read, tokens as their last
// six characters, and no secret in the sidecar's error texts.
#include <gtest/gtest.h>

#include "gateway/gateway_answer.h"
#include "gateway/page_answers.h"
#include "tray/tray.h"
#include "window/app.h"
#include "window/fake_shell.h"

namespace qv::gateway {
namespace {

const std::string kToken = "qc_0123456789abcdefABCDEF-_";
const std::string kSecrets[] = {kToken, "rt_s3cr3t-refresh", "sk-live-env-value", "auth-inner-value", "--api-key"};

// A status as a sidecar may tell it: the service's command line and environment, tokens under
// several names, and members no page reads.
Json sidecar_status() {
  Json connection = {{"server", "https://a.example"},
                     {"gatewayId", "g1"},
                     {"gateway", {{"id", "g1"}, {"name", "Desk"}, {"secret", "auth-inner-value"}}},
                     {"workspace", {{"name", "Harbor"}, {"token", kToken}}},
                     {"connected", true},
                     {"token", kToken},
                     {"auth", {{"token", kToken}, {"refreshToken", "rt_s3cr3t-refresh"}}},
                     {"refreshToken", "rt_s3cr3t-refresh"},
                     {"connection", {{"token", kToken}}},
                     {"lastError", "refused token=rt_s3cr3t-refresh"}};
  return {{"available", true},
          {"status",
           {{"running", true},
            {"claudeCodeVersion", "1.2.3"},
            {"claudeCode", {{"version", "1.2.3"}, {"path", "/opt/claude"}}},
            {"connections", Json::array({connection, "odd", nullptr})},
            {"config", {{"token", kToken}}}}},
          {"service",
           {{"installed", true},
            {"running", true},
            {"command", Json::array({"/opt/quorvane-gateway", "run", "--api-key", "sk-live-env-value"})},
            {"environment", {{"QV_TOKEN", kToken}, {"API_KEY", "sk-live-env-value"}}}}},
          {"managesService", true},
          {"error", nullptr},
          {"debug", {{"token", kToken}}}};
}

TEST(GatewayAnswersForPages, StatusKeepsOnlyWhatPagesRead) {
  const Json shown = status_for_pages(sidecar_status());
  for (const auto& secret : kSecrets) EXPECT_EQ(shown.dump().find(secret), std::string::npos) << secret << " in " << shown.dump();

  const Json connection = {{"server", "https://a.example"},
                           {"gatewayId", "g1"},
                           {"connected", true},
                           {"tokenSuffix", "CDEF-_"},
                           {"lastError", "refused token=[hidden]"},
                           {"gateway", {{"id", "g1"}, {"name", "Desk"}}},
                           {"workspace", {{"name", "Harbor"}}}};
  const Json expected = {{"available", true},
                         {"status",
                          {{"connections", Json::array({connection, nullptr, nullptr})},
                           {"running", true},
                           {"claudeCodeVersion", "1.2.3"},
                           {"claudeCode", {{"version", "1.2.3"}}}}},
                         {"service", {{"installed", true}, {"running", true}}},
                         {"managesService", true},
                         {"error", nullptr}};
  EXPECT_EQ(shown, expected) << shown.dump(2);
}

TEST(GatewayAnswersForPages, ReadsEachMemberAsItsKindAndAnOlderSidecarsStatusAsOneConnection) {
  struct Case {
    const char* what;
    Json status;
    Json shown;
  };
  const Case cases[] = {
      {"no sidecar", {{"available", false}}, {{"available", false}}},
      {"not an object", nullptr, Json::object()},
      {"an older sidecar's one connection",
       {{"available", true}, {"status", {{"server", "https://old/"}, {"token", "short"}, {"pid", 4}}}},
       {{"available", true}, {"status", {{"server", "https://old/"}, {"tokenSuffix", "short"}}}}},
      {"wrong kinds are left out, nulls kept",
       {{"available", "yes"},
        {"status", "text"},
        {"service", {{"installed", "true"}, {"running", nullptr}}},
        {"managesService", 1},
        {"error", 5}},
       {{"service", {{"running", nullptr}}}}},
      {"a failed status read",
       {{"available", true}, {"status", nullptr}, {"service", nullptr}, {"error", "Bearer abc.def failed"}},
       {{"available", true}, {"status", nullptr}, {"service", nullptr}, {"error", "Bearer [hidden] failed"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(status_for_pages(c.status), c.shown) << c.what;
}

// An answer that isn't an object says nothing pages could read: they get an empty object (which
// their readers take as nothing known), never the answer itself.
TEST(GatewayAnswersForPages, AnAnswerThatIsNotAnObjectReachesPagesEmpty) {
  const Json answers[] = {
      nullptr,
      Json::array({{{"token", kToken}, {"refreshToken", "rt_s3cr3t-refresh"}}}),
      Json::array({kToken}),
      "token=" + kToken,
      42,
      true,
  };
  for (const Json& answer : answers) {
    EXPECT_EQ(status_for_pages(answer), Json::object()) << answer.dump();
    EXPECT_EQ(claude_where_for_pages(answer), Json::object()) << answer.dump();
  }
}

// Server addresses reach pages without user name and password, and without the query (or
// fragment) parameters that carry secrets; everything else of the address is kept as it was.
TEST(GatewayAnswersForPages, AddressesLoseTheirCredentials) {
  struct Case {
    const char* address;
    const char* shown;
  };
  const Case cases[] = {
      {"https://maya:hunter2@a.example/", "https://a.example/"},
      {"https://maya@a.example:8443/base", "https://a.example:8443/base"},
      {"maya:hunter2@a.example:8443", "a.example:8443"},
      {"https://a.example/?token=s3cret", "https://a.example/"},
      {"https://a.example/api?access_token=s3cret&team=7", "https://a.example/api?team=7"},
      {"https://a.example/?team=7&refresh_token=a&api_key=b&sig=c&x", "https://a.example/?team=7&x"},
      {"https://a.example/?Access%5FToken=s3cret", "https://a.example/"},
      {"https://a.example/?t=qc_0123456789abcdefABCDEF-_", "https://a.example/"},
      {"https://a.example/#access_token=s3cret&state=1", "https://a.example/#state=1"},
      {"https://u:p@a.example/p?password=x#token=y", "https://a.example/p"},
      // Addresses without secrets are left alone.
      {"HTTPS://Harbor.example:8443/base/", "HTTPS://Harbor.example:8443/base/"},
      {"https://a.example/?team=7#section", "https://a.example/?team=7#section"},
      {"https://a.example/files/@maya", "https://a.example/files/@maya"},
      {"a.example", "a.example"},
      {"", ""},
  };
  for (const auto& c : cases) {
    const Json status = {{"status", {{"connections", Json::array({{{"server", c.address}, {"serverUrl", c.address}, {"url", c.address}}})}}}};
    const Json shown = status_for_pages(status)["status"]["connections"][0];
    for (const char* key : {"server", "serverUrl", "url"})
      EXPECT_EQ(shown.value(key, std::string("(left out)")), c.shown) << key << ": " << c.address;
  }
  // An older sidecar's one connection too.
  EXPECT_EQ(status_for_pages({{"status", {{"server", "https://u:p@a.example/?token=x"}}}})["status"]["server"],
            "https://a.example/");
}

TEST(GatewayAnswersForPages, ClaudeWhereKeepsOnlyWhatPagesRead) {
  const Json answer = {
      {"ok", true},
      {"supported", true},
      {"selected", {{"where", "wsl"}, {"distro", "Ubuntu"}, {"token", kToken}}},
      {"windows", {{"version", "1.0"}, {"signedIn", false}, {"credentials", "/home/x/.claude"}}},
      {"wsl", {{"distros", Json::array({{{"name", "Ubuntu"}, {"wslVersion", 2}, {"probed", true}, {"env", {{"A", "b"}}}}})}}},
      {"agentFolder", "C:\\agents"},
      {"log", "sk-live-env-value"}};
  const Json expected = {{"ok", true},
                         {"supported", true},
                         {"selected", {{"where", "wsl"}, {"distro", "Ubuntu"}}},
                         {"windows", {{"version", "1.0"}, {"signedIn", false}}},
                         {"wsl", {{"distros", Json::array({{{"name", "Ubuntu"}, {"wslVersion", 2}, {"probed", true}}})}}},
                         {"agentFolder", "C:\\agents"}};
  EXPECT_EQ(claude_where_for_pages(answer), expected);
}

TEST(GatewaySecretsInText, AreHidden) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"The server refused qc_0123456789abcdefABCDEF-_.", "The server refused [hidden]."},
      {"Authorization: Bearer eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk",
       "Authorization: Bearer [hidden]"},
      {"Bearer abc.def refused", "Bearer [hidden] refused"},
      {R"(bad answer {"refreshToken":"abc","name":"Desk"})", R"(bad answer {"refreshToken":"[hidden]","name":"Desk"})"},
      {"login failed: password=hunter2 for maya", "login failed: password=[hidden] for maya"},
      {"API_KEY: sk_live_x, api-key = y", "API_KEY: [hidden], api-key = [hidden]"},
      {"session a1b2c3d4e5f6a7b8c9d0e1f2a3b4 expired", "session [hidden] expired"},
      // A label's whole value, not only its first word.
      {"login failed: password=p@ss!w0rd for maya", "login failed: password=[hidden] for maya"},
      {R"({"apiKey": "two words", "name": "Desk"})", R"({"apiKey": "[hidden]", "name": "Desk"})"},
      {R"({"password":"","name":"Desk"})", R"({"password":"","name":"Desk"})"},
      // Flags on a command line.
      {"ran quorvane-gateway connect --token s3cret --json", "ran quorvane-gateway connect --token [hidden] --json"},
      {"--api-key 'sk live' --password=hunter2 -pass x", "--api-key '[hidden]' --password=[hidden] -pass [hidden]"},
      {"connect --server https://a.example --token-stdin", "connect --server https://a.example --token-stdin"},
      // A label in a sentence.
      {"wrong password hunter2 for maya", "wrong password [hidden] for maya"},
      {"pass: swordfish", "pass: [hidden]"},
      {"db_pass=swordfish", "db_pass=[hidden]"},
      {"the secret is swordfish.", "the secret is [hidden]."},
      {"The client secret was Tr0ub4dor&3, try again", "The client secret was [hidden], try again"},
      {"the token is \"abc def\" here", "the token is \"[hidden]\" here"},
      // Addresses with user-info.
      {"couldn't reach https://maya:hunter2@a.example/api", "couldn't reach https://[hidden]@a.example/api"},
      {"cannot reach ssh://git@a.example and https://a.example/x@y", "cannot reach ssh://[hidden]@a.example and https://a.example/x@y"},
      // Base64 split by "/" and "+".
      {"key material kJ8/Qz+7vXwR2mN4pL0sT9yB3cF6hD1e== rejected", "key material [hidden] rejected"},
      {"signed dGhpcyBpcyBh/IHNlY3JldA+cGFydDI9MTIz end", "signed [hidden] end"},
      // Ordinary sentences keep their words, ids and paths.
      {"The token was rejected: it has expired.", "The token was rejected: it has expired."},
      {"The password is wrong. The secret is missing; the refresh token expired.",
       "The password is wrong. The secret is missing; the refresh token expired."},
      {"That token was already used. The password is too short.", "That token was already used. The password is too short."},
      {"Press any key to go on, or pass the test.", "Press any key to go on, or pass the test."},
      {"couldn't read /srv/Data/Build42/OutputFolder/ReleaseNotes2024.txt",
       "couldn't read /srv/Data/Build42/OutputFolder/ReleaseNotes2024.txt"},
      {"see https://a.example/api/v2/Gateways/42", "see https://a.example/api/v2/Gateways/42"},
      {"gateway 3f2a9c1e-8b7d-4e6f-9a0b-1c2d3e4f5a6b not found", "gateway 3f2a9c1e-8b7d-4e6f-9a0b-1c2d3e4f5a6b not found"},
      {"couldn't write /home/maya/.config/quorvane-gateway/state.json",
       "couldn't write /home/maya/.config/quorvane-gateway/state.json"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(hide_secrets(c.text), c.shown) << c.text;
}

TEST(GatewaySecretsInText, NeverLeaveInTheSidecarsErrors) {
  auto error_of = [](const Result<Json>& result) { return result ? std::string("(no error)") : result.error(); };
  EXPECT_EQ(error_of(gateway_outcome(1, R"({"error":"token qc_0123456789abcdefABCDEF-_ refused"})", "")),
            "token [hidden] refused");
  EXPECT_EQ(error_of(gateway_outcome(2, "", "debug\nconnect with token=s3cret failed\n\n")),
            "connect with token=[hidden] failed");
}

// The tray panel reads the status the host stored, through the same allow-list.
TEST(GatewayAnswersForPages, TheTrayPanelGetsTheSameAllowList) {
  auto shell = std::make_shared<window::FakeShell>();
  window::App app(shell);
  auto tray = std::make_shared<tray::TrayState>();
  app.manage(tray);
  ASSERT_TRUE(shell->create_window({.label = "tray", .url = "quorvane://localhost/tray.html"}));
  tray::set_gateway_status(app, sidecar_status());
  EXPECT_EQ(tray->local(), sidecar_status()) << "the host keeps the whole";

  const auto sent = shell->emitted_named("tray:state");
  ASSERT_FALSE(sent.empty());
  const Json answered = tray::tray_panel_state(tray::TrayContext::of(app));
  for (const Json& state : {sent.back().payload, answered}) {
    EXPECT_EQ(state["local"], status_for_pages(sidecar_status()));
    for (const auto& secret : kSecrets) EXPECT_EQ(state.dump().find(secret), std::string::npos) << secret;
  }
}

}  // namespace
}  // namespace qv::gateway
