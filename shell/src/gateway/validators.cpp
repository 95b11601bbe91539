/*
 * Tests text against fixed shapes before it is used; the refusing sentences are left to the
 * caller. Tokens, names and run ids are checked byte by byte against a small ASCII set, so any
 * byte of a multi-byte character fails them. Addresses and the control character test walk the
 * text with next_code_point instead, and both treat malformed UTF-8 as a failed check.
 */
#include "gateway/validators.h"

namespace qv::validators {
namespace {

bool is_ascii_alnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Empty text passes, so callers check the length themselves.
bool all_ascii_of(std::string_view text, bool (*allowed)(unsigned char)) {
  for (char ch : text)
    if (!allowed(static_cast<unsigned char>(ch))) return false;
  return true;
}

}  // namespace

// Needs i below text.size(), as the lead byte is read unchecked. The lead gives the length and the
// top bits, and each further byte adds six bits: 0xC3 0xA9 gives 3, then (3 << 6) | 0x29 = 0xE9.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  std::size_t length;
  char32_t c;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    c = lead & 0x07;
  } else {
    return std::nullopt;
  }
  // Checked before the loop so that a sequence cut off at the end is never read past.
  if (i + length > text.size()) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  // Indexed by length: the smallest value that needs that many bytes. It refuses overlong forms,
  // such as 0xC0 0x80, which decodes to 0 and is below 0x80. Surrogates are refused too.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  i += length;
  return c;
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_control_character(char32_t c) { return c <= 31 || (c >= 127 && c <= 159); }

bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    // next_code_point moves i itself, so the loop header has no step.
    auto c = next_code_point(text, i);
    if (!c || is_control_character(*c)) return true;
  }
  return false;
}

bool is_http_url(std::string_view text) {
  if (text.size() > 2048) return false;
  if (!text.starts_with("http://") && !text.starts_with("https://")) return false;
  for (std::size_t i = 0; i < text.size();) {
    auto c = next_code_point(text, i);
    if (!c || is_unicode_white_space(*c) || is_control_character(*c)) return false;
  }
  return true;
}

bool is_gateway_token(std::string_view text) {
  // That is the three-byte prefix plus 20 to 200 further characters.
  if (text.size() < 23 || text.size() > 203) return false;
  if (!text.starts_with(kComputerTokenPrefix)) return false;
  return all_ascii_of(text.substr(kComputerTokenPrefix.size()),
                      [](unsigned char c) { return is_ascii_alnum(c) || c == '-' || c == '_'; });
}

bool is_simple_name(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  if (!is_ascii_alnum(static_cast<unsigned char>(text.front()))) return false;
  return all_ascii_of(text, [](unsigned char c) { return is_ascii_alnum(c) || c == '.' || c == '-' || c == '_'; });
}

bool is_run_id(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  return all_ascii_of(text, [](unsigned char c) { return is_ascii_alnum(c) || c == '-' || c == '_'; });
}

bool is_setup_script(std::string_view text) {
  return text.size() >= kSetupScriptHeader.size() && text.size() <= kSetupScriptMaxBytes &&
         text.starts_with(kSetupScriptHeader);
}

}  // namespace qv::validators
