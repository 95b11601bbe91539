#include "speech/output.h"

#include <cerrno>
#include <unistd.h>

namespace qv::speech {

PipeReader::PipeReader(int fd) : state_(std::make_shared<State>()) {
  if (fd < 0) return;
  thread_ = std::thread([state = state_, fd] {
    char buffer[8192];
    while (true) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) state->failed = true;
      if (n <= 0) break;
      state->bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
  });
}

PipeReader::~PipeReader() {
  if (thread_.joinable()) thread_.detach();
}

std::string PipeReader::finish() {
  if (thread_.joinable()) thread_.join();
  return state_->failed ? std::string() : state_->bytes;
}

std::string last_non_blank_line(std::string_view text) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  std::string_view last;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    while (!line.empty() && is_space(line.front())) line.remove_prefix(1);
    while (!line.empty() && is_space(line.back())) line.remove_suffix(1);
    if (!line.empty()) last = line;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::string(last);
}

}  // namespace qv::speech
