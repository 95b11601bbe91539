/*
 * Turns a page's text into a file in the Downloads folder in three stages: clean the name, write
 * the contents to a hidden temporary file, then publish that file under the first free name. The
 * temporary file is written once and tried against successive numbered names. path_taken just
 * skips names that are plainly in use; publish is what keeps an existing file from being replaced,
 * since another program can take a name between the look and the rename. Failures come back as
 * sentences for the user.
 */
#include "downloads/downloads.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/commands.h"
#include "gateway/validators.h"
#include "platform/folders.h"

namespace qv::downloads {

namespace {

constexpr std::string_view kFallbackName = "download.txt";

// The slash matters most here, because a name that kept one could reach into another folder once
// it is joined to the path.
bool is_dropped(char32_t c) {
  switch (c) {
    case U'"':
    case U'*':
    case U'/':
    case U':':
    case U'<':
    case U'>':
    case U'?':
    case U'\\':
    case U'|':
      return true;
    // Bidirectional controls would let a name read as another ("invoice\u202Efdp.exe").
    case U'\u061C':
    case U'\u200E':
    case U'\u200F':
    case U'\u202A':
    case U'\u202B':
    case U'\u202C':
    case U'\u202D':
    case U'\u202E':
    case U'\u2066':
    case U'\u2067':
    case U'\u2068':
    case U'\u2069':
      return true;
    default:
      return validators::is_control_character(c);
  }
}

// The process's file-creation mask, read without changing it (other threads may create files).
mode_t current_umask() {
  // The "e" opens the file close-on-exec, so a child process started meanwhile by another thread
  // doesn't inherit it.
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask);
  }
  // Reached when the status file can't be opened or has no Umask line; 022 then gives the saved
  // file mode 0644.
  return 022;
}

// Encodes each code point in one to four bytes, e.g. U+20AC falls in the three-byte branch and
// becomes E2 82 AC.
void append_utf8(std::u32string_view text, std::string& out) {
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

// The result is a view into the caller's text, which has to outlive it.
std::u32string_view trim(std::u32string_view text) {
  while (!text.empty() && validators::is_unicode_white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && validators::is_unicode_white_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string os_error(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

std::string cannot_save(const std::string& cause) { return "Couldn't save it: " + cause; }

// The contents in a new hidden file of the folder, flushed; the file's path or the sentence.
Result<std::string> write_temporary(const std::string& folder, std::string_view contents) {
  // The temporary file lies in the target folder itself, so publishing it is a rename or link
  // within one file system. mkostemp overwrites the six X's in place, after which temp holds the
  // real path.
  std::string temp = join_path(folder, ".quorvane-download-XXXXXX");
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return Error{cannot_save(os_error(errno))};
  // The temporary file is private while it fills; the saved file gets a download's ordinary mode.
  (void)::fchmod(fd, 0666 & ~current_umask());
  std::size_t written = 0;
  std::string failure;
  // One write may accept just part of the data, so each round continues from the bytes already
  // written. An interrupted call has written nothing and is repeated.
  while (written < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = os_error(errno);
      break;
    }
    if (n == 0) {
      failure = "failed to write whole buffer";
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  // Flushing before the file gets its final name keeps a crash from leaving that name on contents
  // that never reached the disk.
  if (failure.empty() && ::fsync(fd) != 0) failure = os_error(errno);
  // The descriptor is closed after a failure too, but the first error is the one reported.
  if (::close(fd) != 0 && failure.empty()) failure = os_error(errno);
  if (!failure.empty()) {
    ::unlink(temp.c_str());
    return Error{cannot_save(failure)};
  }
  return temp;
}

// Gives the finished file its name unless something already stands there (then EEXIST).
int publish(const std::string& temp, const std::string& target) {
  // The kernel checks for an existing target and renames in one step, so no other program can slip
  // in between.
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // These three codes are taken to mean that the flag isn't supported here. Others, EEXIST among
  // them, go back to save_download, which decides whether to try another number.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // A file system without the no-replace rename: a hard link never replaces either.
  if (::link(temp.c_str(), target.c_str()) != 0) return errno;
  ::unlink(temp.c_str());
  return 0;
}

}  // namespace

std::string clean_download_name(std::string_view name) {
  std::u32string kept;
  for (std::size_t i = 0; i < name.size();) {
    auto c = validators::next_code_point(name, i);
    if (!c) {
      ++i;  // a byte that is no character: it cannot be part of a name
      continue;
    }
    if (!is_dropped(*c)) kept += *c;
  }
  // text is a view into kept from here on, so kept must not change until the result is encoded.
  std::u32string_view text = trim(kept);
  while (!text.empty() && text.front() == U'.') text.remove_prefix(1);
  // Removing dots can expose white space, and this trim can in turn expose a dot: ". ." becomes "
  // ." and then ".". That is why save_download still has to check for "." and "..".
  text = trim(text);
  if (text.empty()) return std::string(kFallbackName);
  std::string out;
  append_utf8(text, out);
  return out;
}

// Only the last dot counts: "report.tar.gz" with 2 gives "report.tar (2).gz", and "notes" gives
// "notes (2)".
std::string numbered_name(std::string_view cleaned, unsigned number) {
  const std::size_t dot = cleaned.rfind('.');
  const bool has_extension = dot != std::string_view::npos && dot != 0;
  const std::string_view stem = has_extension ? cleaned.substr(0, dot) : cleaned;
  const std::string_view extension = has_extension ? cleaned.substr(dot) : std::string_view();
  std::string out(stem);
  out += " (" + std::to_string(number) + ")";
  out += extension;
  return out;
}

// lstat doesn't follow links, so a dangling link counts as taken. A failed lookup for whatever
// reason counts as free, and publish then has the last word.
bool path_taken(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

std::string join_path(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

Result<std::string> save_download(std::string_view name, std::string_view contents,
                                  const std::optional<std::string>& folder) {
  if (contents.size() > kMaxContentsBytes) return Error{"That's too big to save here."};
  if (!folder) return Error{"No Downloads folder: unknown path"};
  const std::string cleaned = clean_download_name(name);

  // Filled at the first name that looks free and reused for later numbers, so the contents are
  // written at most once, and not at all when no name is free.
  std::optional<std::string> temp;
  // Number 1 stands for the cleaned name without a number; "(2)" is the first suffix tried.
  for (unsigned number = 1; number <= kLastNumber; ++number) {
    const std::string candidate = number == 1 ? cleaned : numbered_name(cleaned, number);
    // "." and ".." name folders that always exist; they are never ours to write.
    if (candidate == "." || candidate == "..") continue;
    const std::string path = join_path(*folder, candidate);
    if (path_taken(path)) continue;
    if (!temp) {
      auto written = write_temporary(*folder, contents);
      if (!written) return Error{written.error()};
      temp = *written;
    }
    const int error = publish(*temp, path);
    if (error == 0) return path;
    if (error == EEXIST) continue;  // taken since we looked: the next number
    ::unlink(temp->c_str());
    return Error{cannot_save(os_error(error))};
  }
  // A temporary file exists here only if some name looked free and was taken before publish
  // reached it.
  if (temp) ::unlink(temp->c_str());
  return Error{cannot_save("every name from " + numbered_name(cleaned, 2) + " to " +
                           numbered_name(cleaned, kLastNumber) + " is taken.")};
}

void register_download_commands(commands::CommandRegistry& registry) {
  registry.add_sync("save_download", [](commands::Invocation& call) -> commands::Reply {
    const auto name = call.arg<std::string>("name");
    const auto contents = call.arg<std::string>("contents");
    auto saved = save_download(name, contents, platform::downloads_dir());
    if (!saved) return Error{saved.error()};
    // The page gets the path actually used, which may carry a number it didn't ask for.
    return Json(*saved);
  });
}

}  // namespace qv::downloads
