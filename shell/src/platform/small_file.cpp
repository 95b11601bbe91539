/*
 * Reads a regular file whole through one descriptor, answering all of its content or nothing.
 */
#include "platform/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qv::platform {

std::optional<std::string> read_small_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat info {};
  // The type is checked on the open descriptor, so it describes the very file that is read.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    // Set before the first read, so an empty file answers an empty string, not none.
    text.emplace();
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        // A failed read drops what came before it, so a caller doesn't mistake part of a file for
        // the whole.
        text.reset();
        break;
      }
      if (n == 0) break;
      text->append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return text;
}

}  // namespace qv::platform
