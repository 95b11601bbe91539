/*
 * Finds the program's own folders and the user's folders through Qt, finds the running executable
 * through /proc, and replaces files in one step. Lookups that come up empty answer nothing instead
 * of an empty path, while file errors carry the system's text made by os_error.
 */
#include "platform/folders.h"

#include <QDir>
#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "config.h"

namespace qv::platform {

namespace {

std::optional<std::string> under(QStandardPaths::StandardLocation location) {
  const QString base = QStandardPaths::writableLocation(location);
  if (base.isEmpty()) return std::nullopt;
  // The identifier is passed with its length, so it needn't end in a null byte.
  return (base + "/" + QString::fromUtf8(config::kIdentifier.data(), int(config::kIdentifier.size()))).toStdString();
}

}  // namespace

std::string os_error(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

std::optional<std::string> app_config_dir() { return under(QStandardPaths::GenericConfigLocation); }
std::optional<std::string> app_data_dir() { return under(QStandardPaths::GenericDataLocation); }

std::optional<std::string> downloads_dir() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (folder.isEmpty()) return std::nullopt;
  return folder.toStdString();
}

std::string home_dir() { return QDir::homePath().toStdString(); }

std::optional<std::string> executable_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || path.empty()) return std::nullopt;
  return path.string();
}

Result<> write_file_atomically(const std::string& path, std::string_view bytes) {
  const std::filesystem::path target(path);
  std::error_code ignored;
  // A failure here needs no handling of its own: without the folder, mkostemp fails next and its
  // error is reported.
  std::filesystem::create_directories(target.parent_path(), ignored);
  // The temporary file sits in the target's folder, because rename can't move a file across file
  // systems.
  std::string temp = path + ".tmp-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return Error{os_error(errno)};
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    // write may take fewer bytes than asked, so the loop goes on from what was written. A result
    // of 0 is reported as a full disk, since retrying it could loop forever.
    if (n <= 0) {
      // errno is saved before close and unlink, which may overwrite it.
      const int code = n < 0 ? errno : ENOSPC;
      ::close(fd);
      ::unlink(temp.c_str());
      return Error{os_error(code)};
    }
    written += static_cast<std::size_t>(n);
  }
  // The bytes are flushed before the rename, so the name isn't moved to content still waiting to
  // be written. The file is closed even when the flush failed, and the flush's error is the one
  // reported.
  const int synced = ::fsync(fd) == 0 ? 0 : errno;
  const int closed = ::close(fd) == 0 ? 0 : errno;
  if (synced != 0 || closed != 0) {
    ::unlink(temp.c_str());
    return Error{os_error(synced != 0 ? synced : closed)};
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    return Error{os_error(code)};
  }
  return {};
}

}  // namespace qv::platform
