/*
 * Writes, removes and judges one autostart entry. The command line is escaped in two layers:
 * exec_argument applies the quoting of Exec lines, then string_value applies the escapes of a
 * desktop entry's strings, and a reader undoes them in reverse order. Nothing about the file is
 * remembered between calls: enable, disable and is_enabled go to the file system each time, so a
 * change the desktop made in between counts.
 */
#include "platform/autostart.h"

#include <QStandardPaths>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <sstream>

#include "platform/folders.h"
#include "platform/small_file.h"

namespace qv::platform {

namespace {

// Characters an Exec argument may only hold inside quotes.
bool needs_quotes(char c) {
  // A percent sign isn't listed, since exec_argument doubles it whether quoted or not.
  return std::string_view(" \t\n\r\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos;
}

// A value of type string in a desktop entry: backslash and line-breaking characters escaped.
std::string string_value(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Strips a carriage return at the end too, so an entry with CRLF line endings reads the same.
std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Whether the entry's main group says Hidden=true.
bool withdrawn(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  bool in_main_group = false;
  while (std::getline(lines, line)) {
    const std::string_view view = trim_ascii(line);
    if (view.empty() || view.front() == '#') continue;
    if (view.front() == '[') {
      // Other groups may follow the main one, and a Hidden key in those says nothing about the
      // entry itself.
      in_main_group = view == "[Desktop Entry]";
      continue;
    }
    const std::size_t equals = view.find('=');
    if (!in_main_group || equals == std::string_view::npos) continue;
    // The first Hidden key in the main group decides and later ones aren't read. The value must be
    // exactly "true"; "True" or "1" leaves the entry on.
    if (trim_ascii(view.substr(0, equals)) == "Hidden") return trim_ascii(view.substr(equals + 1)) == "true";
  }
  return false;
}

}  // namespace

std::optional<std::string> autostart_dir() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (base.isEmpty()) return std::nullopt;
  return (base + "/autostart").toStdString();
}

std::string exec_argument(std::string_view argument, bool always) {
  // An empty argument has to be written as "", or it would vanish from the command line and shift
  // those after it.
  bool quote = always || argument.empty();
  for (char c : argument) quote = quote || needs_quotes(c);
  std::string out;
  if (quote) out += '"';
  for (char c : argument) {
    // Inside quotes only these four characters take a backslash; the others that forced the quotes
    // stand as they are.
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
    if (c == '%') out += '%';  // a lone % would start a field code
  }
  if (quote) out += '"';
  return out;
}

AutostartEntry::AutostartEntry(std::optional<std::string> folder, std::string file_name, std::string app_name,
                               std::string program, std::vector<std::string> arguments)
    : folder_(std::move(folder)),
      file_name_(std::move(file_name)),
      app_name_(std::move(app_name)),
      program_(std::move(program)),
      arguments_(std::move(arguments)) {}

std::optional<std::string> AutostartEntry::path() const {
  if (!folder_) return std::nullopt;
  return *folder_ + "/" + file_name_;
}

std::string AutostartEntry::entry_text() const {
  // The program is quoted even when it needs no quotes; arguments only when they hold a special
  // character or are empty.
  std::string exec = exec_argument(program_, true);
  for (const std::string& argument : arguments_) exec += " " + exec_argument(argument);
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=" + string_value(app_name_) + "\n";
  // The second layer doubles the backslashes of the first: the argument a$b becomes "a\$b" in
  // `exec` and "a\\$b" in the file.
  text += "Exec=" + string_value(exec) + "\n";
  text += "Terminal=false\n";
  return text;
}

Result<> AutostartEntry::enable() {
  const auto file = path();
  if (!file) return Error{"unknown path"};
  std::error_code error;
  // A folder that is already there is no error, so enabling twice just rewrites the entry.
  std::filesystem::create_directories(*folder_, error);
  if (error) return Error{os_error(error.value())};
  return write_file_atomically(*file, entry_text());
}

Result<> AutostartEntry::disable() {
  const auto file = path();
  if (!file) return Error{"unknown path"};
  if (::unlink(file->c_str()) != 0) return Error{os_error(errno)};
  return {};
}

Result<bool> AutostartEntry::is_enabled() const {
  const auto file = path();
  if (!file) return Error{"unknown path"};
  // A desktop that never had an autostart entry has no folder for them yet: that is plainly off.
  struct stat info {};
  if (::stat(folder_->c_str(), &info) != 0) {
    // Only a missing folder means off; another failure, such as a parent that may not be searched,
    // is reported because the answer is unknown.
    if (errno == ENOENT) return false;
    return Error{os_error(errno)};
  }
  // Opened just to learn whether the folder can be read, and closed at once. Without this, an
  // unreadable folder would pass for a missing entry.
  DIR* folder = ::opendir(folder_->c_str());
  if (!folder) return Error{os_error(errno)};
  ::closedir(folder);
  const auto text = read_small_file(*file);
  // No text from the entry's file counts as off, not as a failure.
  if (!text) return false;
  return !withdrawn(*text);
}

}  // namespace qv::platform
