#pragma once
// Reading the gateway sidecar's output: its JSON answer on standard output, and the sentence to
// show when it fails. Also small UTF-8 text helpers shared by the other child-program runners.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/result.h"

namespace qv::gateway {

bool is_valid_utf8(std::string_view bytes);
// Decodes bytes as UTF-8, putting U+FFFD in place of each malformed sequence.
std::string utf8_lossy(std::string_view bytes);
// Trims Unicode white space from both ends of valid UTF-8 text.
std::string_view trim_white_space(std::string_view text);

// The sidecar's answer in its standard output: the whole trimmed text when it is one JSON value,
// else the last non-empty line that starts with "{" and parses. Nothing when there is neither.
std::optional<Json> find_answer(std::string_view out);

// "exit code: 3", or in hexadecimal for codes with the highest bit set ("exit code: 0xc0000005").
std::string exit_status_text(std::uint32_t code);

// What one finished run answers: its JSON answer (null without one) on exit code 0, else the
// answer's "error" string, the last non-empty standard-error line, or the exit-code sentence; the
// sidecar's own text with anything that looks like a secret hidden, since pages and logs show it.
// Streams that are not valid UTF-8 count as empty.
Result<Json> gateway_outcome(int exit_code, std::string_view out, std::string_view err);

}  // namespace qv::gateway
