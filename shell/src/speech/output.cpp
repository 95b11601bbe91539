/*
 * Picks one line out of a program's output by walking it from the front and remembering the latest
 * line that has text.
 */
#include "speech/output.h"


namespace qv::speech {

std::string last_non_blank_line(std::string_view text) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  std::string_view last;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    while (!line.empty() && is_space(line.front())) line.remove_prefix(1);
    while (!line.empty() && is_space(line.back())) line.remove_suffix(1);
    // Blank lines leave the earlier find in place: "bad file\r\n\n" gives "bad file".
    if (!line.empty()) last = line;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::string(last);
}

}  // namespace qv::speech
