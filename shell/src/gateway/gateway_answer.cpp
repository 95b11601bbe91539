/*
 * Finds the useful part of a finished sidecar run in its two output streams and exit code.
 * gateway_outcome drops a stream that isn't valid UTF-8, asks find_answer for JSON in standard
 * output, and turns the exit code into success or a failure sentence. Both searches for a line
 * walk backwards from the end, so the latest output wins. The UTF-8 helpers share sequence_length,
 * where a length of 0 means malformed input.
 */
#include "gateway/gateway_answer.h"

#include <cstdio>

#include "gateway/page_answers.h"
#include "gateway/validators.h"

namespace qv::gateway {
namespace {

// Length of the well-formed UTF-8 sequence at text[i] (0 when malformed), with its code point.
std::size_t sequence_length(std::string_view text, std::size_t i, char32_t* out = nullptr) {
  std::size_t next = i;
  auto c = validators::next_code_point(text, next);
  if (!c) return 0;
  if (out) *out = *c;
  return next - i;
}

std::optional<Json> parse_json(std::string_view text) {
  // With exceptions off, bad input yields a discarded value, which becomes nullopt so that callers
  // can simply try the next candidate.
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = sequence_length(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = sequence_length(bytes, i);
    if (n == 0) {
      // One mark is written per bad byte, as the scan moves on by a single byte: two stray bytes
      // give two marks.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t c = 0;
    std::size_t n = sequence_length(text, begin, &c);
    if (n == 0 || !validators::is_unicode_white_space(c)) break;
    begin += n;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Steps back over continuation bytes to the lead byte; for a trailing no-break space (C2 A0),
    // start moves from A0 to C2.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    char32_t c = 0;
    std::size_t n = sequence_length(text, start, &c);
    // The sequence must fill the whole span up to end, otherwise the tail is malformed and
    // trimming stops there.
    if (n != end - start || !validators::is_unicode_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::optional<Json> find_answer(std::string_view out) {
  // Trying the whole text first lets an answer spread over several lines be read.
  if (auto whole = parse_json(trim_white_space(out))) return whole;
  std::size_t end = out.size();
  while (true) {
    // Looks for the newline before end; at 0, end - 1 would wrap around. In "log\n{"a":1}\n", the
    // first round sees an empty line at 12, the second the object from 4 to 11.
    std::size_t newline = end == 0 ? std::string_view::npos : out.rfind('\n', end - 1);
    std::size_t start = newline == std::string_view::npos ? 0 : newline + 1;
    std::string_view line = trim_white_space(out.substr(start, end - start));
    if (!line.empty() && line.front() == '{') {
      if (auto value = parse_json(line)) return value;
    }
    if (newline == std::string_view::npos) break;
    end = newline;
  }
  return std::nullopt;
}

std::string exit_status_text(std::uint32_t code) {
  if (code & 0x80000000u) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", code);
    return std::string("exit code: 0x") + hex;
  }
  return "exit code: " + std::to_string(code);
}

Result<Json> gateway_outcome(int exit_code, std::string_view out, std::string_view err) {
  if (!is_valid_utf8(out)) out = {};
  if (!is_valid_utf8(err)) err = {};
  std::optional<Json> answer = find_answer(out);
  // On success standard error is ignored, and so is an "error" member in the answer.
  if (exit_code == 0) return answer ? std::move(*answer) : Json(nullptr);

  if (answer && answer->is_object()) {
    auto it = answer->find("error");
    // An "error" that isn't a string is passed over, and the search goes on in standard error.
    if (it != answer->end() && it->is_string()) return Result<Json>::fail(hide_secrets(it->get_ref<const std::string&>()));
  }
  std::size_t end = err.size();
  while (true) {
    std::size_t newline = end == 0 ? std::string_view::npos : err.rfind('\n', end - 1);
    std::size_t start = newline == std::string_view::npos ? 0 : newline + 1;
    std::string_view line = trim_white_space(err.substr(start, end - start));
    if (!line.empty()) return Result<Json>::fail(hide_secrets(line));
    if (newline == std::string_view::npos) break;
    end = newline;
  }
  // The cast lets a negative code reach the hexadecimal form: -1 reads "exit code: 0xffffffff".
  return Result<Json>::fail("The gateway stopped (" + exit_status_text(static_cast<std::uint32_t>(exit_code)) + ").");
}

}  // namespace qv::gateway
