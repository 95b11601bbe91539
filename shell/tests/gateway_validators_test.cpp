// The argument checks of the agent-computer commands: their boundaries and the order in which the
// commands make them.
#include <gtest/gtest.h>

#include "gateway/gateway_commands.h"
#include "gateway/validators.h"

using namespace qv;
using namespace qv::validators;

namespace {

// Builds a token of the given size in bytes, prefix included. The filler is picked by the current
// length modulo 5, so it cycles through a lower-case letter, an upper-case letter, a digit, '-'
// and '_'. A size below the prefix length gives the bare prefix.
std::string token_of(std::size_t total_bytes) {
  std::string token(kComputerTokenPrefix);
  while (token.size() < total_bytes) token += "aZ9-_"[token.size() % 5];
  return token;
}

}  // namespace

TEST(Validators, ServerAddress) {
  const std::string long_ok = "https://" + std::string(2048 - 8, 'a');
  const struct {
    std::string text;
    bool ok;
  } cases[] = {
      {"https://quorvane.example.com", true},
      {"http://127.0.0.1:7000/path?q=1", true},
      {"http://", true},
      {long_ok, true},
      {long_ok + "a", false},  // 2049 bytes
      {"HTTP://example.com", false},
      {"Https://example.com", false},
      {"ftp://example.com", false},
      {"example.com", false},
      {"", false},
      {"https://exa mple.com", false},
      {"https://example.com\t", false},
      {"https://example.com\xC2\xA0", false},      // NBSP
      {"https://example.com\xC2\x85", false},      // U+0085, white space and control
      {"https://example.com\xE2\x80\xA8", false},  // line separator
      {"https://example.com\xE3\x80\x80", false},  // ideographic space
      {"https://example.com\x7F", false},
      {"https://example.com\xC2\x9F", false},      // U+009F
      {std::string("https://a\0b", 11), false},
      {"https://b\xC3\xBC" "cher.example", true},     // other non-ASCII letters are fine
      {"https://example.com\xff", false},          // not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(is_http_url(c.text), c.ok) << c.text.size() << " bytes: " << c.text;
}

TEST(Validators, ComputerToken) {
  // The wrong-prefix cases cut 3 bytes from a valid token and put 3 others there, so the length
  // stays right and the prefix alone decides. The cases that add a character to `token_of(22)`
  // likewise reach an allowed length, 23 or 24 bytes, and fail on the character.
  const struct {
    std::string text;
    bool ok;
  } cases[] = {
      {token_of(23), true},    // prefix and 20 characters
      {token_of(22), false},   // prefix and 19 characters
      {token_of(203), true},   // prefix and 200 characters
      {token_of(204), false},
      {"xx_" + token_of(23).substr(3), false},  // another prefix
      {"QC_" + token_of(23).substr(3), false},
      {token_of(22) + ".", false},
      {token_of(22) + " ", false},
      {token_of(22) + "\xC3\xA9", false},  // é: two bytes, not ASCII
  };
  for (const auto& c : cases) EXPECT_EQ(is_gateway_token(c.text), c.ok) << c.text;
}

TEST(Validators, DistroNameRunIdAndScript) {
  // 64 characters is the longest name accepted. A name must start with a letter or digit, so '-',
  // '.' and '_' are refused in front although "Ubuntu-24.04" and "9lives_x" hold them later.
  const std::string name64(64, 'u');
  for (const auto& [text, ok] : std::vector<std::pair<std::string, bool>>{
           {"Ubuntu", true}, {"Ubuntu-24.04", true}, {"9lives_x", true}, {name64, true},
           {name64 + "u", false}, {"", false}, {"-Ubuntu", false}, {".hidden", false}, {"_x", false},
           {"Ubuntu 24", false}, {"a/b", false}, {"a;b", false}, {"\xC3\xA9", false}})
    EXPECT_EQ(is_simple_name(text), ok) << text;

  // Run ids share the limit of 64 but may start with an underscore, and a dot is refused anywhere
  // in them.
  for (const auto& [text, ok] : std::vector<std::pair<std::string, bool>>{
           {"wsl-lx3k9a2b-q1w2e3", true}, {"_", true}, {std::string(64, 'r'), true},
           {std::string(65, 'r'), false}, {"", false}, {"run.1", false}, {"run 1", false}})
    EXPECT_EQ(is_run_id(text), ok) << text;

  const std::string header(kSetupScriptHeader);
  // The sizes below subtract 35 to land on exactly 65536 and 65537 bytes. If the header changed
  // length, those cases would miss the limit, so the test stops here instead.
  ASSERT_EQ(header.size(), 35u);
  // The header must be complete and stand at the very start: one byte short, another version
  // number, another shell or a line in front of it is refused. The header alone is a valid script.
  for (const auto& [text, ok] : std::vector<std::pair<std::string, bool>>{
           {header, true},
           {header + std::string(65536 - 35, '#'), true},
           {header + std::string(65537 - 35, '#'), false},
           {header.substr(0, 34), false},
           {"#!/bin/sh\n# quorvane-wsl-script v2\necho hi\n", false},
           {"#!/bin/bash\n# quorvane-wsl-script v1\n", false},
           {"echo hi\n" + header, false}})
    EXPECT_EQ(is_setup_script(text), ok) << text.size() << " bytes";
}

TEST(GatewayArgumentChecks, OrderAndSentences) {
  using gateway::check_claude_where_args;
  using gateway::check_connect_args;
  const std::string good_token = token_of(30);
  EXPECT_EQ(check_connect_args("https://q.example", good_token), std::nullopt);
  // Both arguments are bad here, and the sentence is about the address, so the address is checked
  // before the token.
  EXPECT_EQ(check_connect_args("ftp://q.example", "nonsense"), "That isn't a server address.");
  EXPECT_EQ(check_connect_args("https://q.example", token_of(22)), "That isn't a computer token.");

  EXPECT_EQ(check_claude_where_args(std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(check_claude_where_args("wsl", "Ubuntu"), std::nullopt);
  // Both arguments are bad again: the place is checked before the distro, and its letter case
  // counts.
  EXPECT_EQ(check_claude_where_args("WSL", "bad name"), "That isn't a place Claude Code can run.");
  EXPECT_EQ(check_claude_where_args("windows", "bad name"), "That isn't a WSL distro name.")
      << "the distro is checked even when it won't be passed on";
  // An empty string is a given value and is refused, unlike `nullopt` above, which means the
  // caller left the place out.
  EXPECT_EQ(check_claude_where_args(std::string(""), std::nullopt), "That isn't a place Claude Code can run.");
}

TEST(GatewayArgumentChecks, DisconnectTarget) {
  using gateway::choose_disconnect_target;
  using gateway::DisconnectTarget;
  const std::string token = token_of(30);
  struct Case {
    const char* what;
    // Absent and empty are separate inputs, and the cases show that both count as not given.
    std::optional<std::string> token, server;
    std::string expected;  // "token:<v>", "server:<v>" or the sentence
  };
  // A token that is given decides alone: a bad one is an error even beside a good server, and a
  // good one wins without the server being looked at. The server is used only when there is no
  // token, and an unusable server counts as none.
  const Case cases[] = {
      {"nothing", std::nullopt, std::nullopt, "Say which connection to stop."},
      {"both empty", "", "", "Say which connection to stop."},
      {"only an unusable server", std::nullopt, "not a url", "Say which connection to stop."},
      {"a bad token", "qc_short", "https://q.example", "That isn't a computer token."},
      {"a token beats a nonsense server", token, "nonsense", "token:" + token},
      {"an empty token falls back to the server", "", "https://q.example", "server:https://q.example"},
  };
  for (const auto& c : cases) {
    auto target = choose_disconnect_target(c.token, c.server);
    // Folds the three outcomes into one string, so each case can compare the kind of target and
    // its value in one step.
    std::string got = !target ? target.error()
                              : (target->by == DisconnectTarget::By::Token ? "token:" : "server:") + target->value;
    EXPECT_EQ(got, c.expected) << c.what;
  }
}
