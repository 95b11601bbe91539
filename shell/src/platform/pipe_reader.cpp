#include "platform/pipe_reader.h"

#include <cerrno>
#include <unistd.h>

namespace qv::platform {

std::string read_to_end(int fd) {
  std::string data;
  if (fd < 0) return data;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

PipeReader::PipeReader(int fd) : bytes_(std::make_shared<std::string>()) {
  if (fd < 0) return;
  thread_ = std::thread([bytes = bytes_, fd] { *bytes = read_to_end(fd); });
}

PipeReader::~PipeReader() {
  if (thread_.joinable()) thread_.detach();
}

std::string PipeReader::finish() {
  if (thread_.joinable()) thread_.join();
  return *bytes_;
}

}  // namespace qv::platform
