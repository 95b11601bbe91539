#pragma once
// Checks on what the pages hand to the agent-computer commands, made before any program runs.
// Each check has the sentence the command refuses with.

#include <cstddef>
#include <optional>
#include <string_view>

namespace qv::validators {

// The three characters the server puts in front of every computer token.
inline constexpr std::string_view kComputerTokenPrefix = "qc_";

inline constexpr std::string_view kNotServerAddress = "That isn't a server address.";
inline constexpr std::string_view kNotComputerToken = "That isn't a computer token.";
inline constexpr std::string_view kNotDistroName = "That isn't a WSL distro name.";
inline constexpr std::string_view kNotClaudePlace = "That isn't a place Claude Code can run.";
inline constexpr std::string_view kNotSetupScript = "That isn't a Quorvane setup script.";
inline constexpr std::string_view kBadRunId = "Bad run id.";

// The first bytes of every set-up script the host agrees to run inside WSL.
inline constexpr std::string_view kSetupScriptHeader = "#!/bin/sh\n# quorvane-wsl-script v1\n";
inline constexpr std::size_t kSetupScriptMaxBytes = 65536;

// A server address: at most 2048 bytes, "http://" or "https://" (lower case) first, and no white
// space or control character anywhere.
bool is_http_url(std::string_view text);

// A computer token: 23 to 203 bytes, the token prefix, then ASCII letters, digits, "-" or "_".
bool is_gateway_token(std::string_view text);

// A WSL distribution name: 1 to 64 bytes of ASCII letters, digits, ".", "-" or "_", starting with a
// letter or digit.
bool is_simple_name(std::string_view text);

// A run id of the set-up runner: 1 to 64 ASCII letters, digits, "-" or "_".
bool is_run_id(std::string_view text);

// A set-up script: 35 to 65,536 bytes starting with the set-up header.
bool is_setup_script(std::string_view text);

// Decodes the UTF-8 sequence at text[i] and moves i past it; nothing (i unchanged) when malformed.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& i);

// Unicode white space (the White_Space property) and control characters (0-31, 127-159).
bool is_unicode_white_space(char32_t c);
bool is_control_character(char32_t c);
// Whether text holds a control character (text that isn't UTF-8 counts as holding one).
bool has_control_character(std::string_view text);

}  // namespace qv::validators
