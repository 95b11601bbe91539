// Opening at login on a Linux desktop: an XDG autostart entry, "<name>.desktop" in
// $XDG_CONFIG_HOME/autostart, that starts the program with its arguments. An entry marked
// "Hidden=true" has been withdrawn by the user (the desktop's own start-up settings do that) and
// counts as off.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/result.h"

namespace qv::platform {

// $XDG_CONFIG_HOME/autostart (by default ~/.config/autostart); none when unknown.
std::optional<std::string> autostart_dir();

// One argument of an Exec line: quoted when it holds anything the desktop would read specially,
// with the characters that quoting needs escaped; `always` quotes it regardless.
std::string exec_argument(std::string_view argument, bool always = false);

class AutostartEntry {
 public:
  // `folder`: the autostart folder (none when unknown); the entry is `file_name` in it.
  AutostartEntry(std::optional<std::string> folder, std::string file_name, std::string app_name, std::string program,
                 std::vector<std::string> arguments);

  // Writes the entry (replacing any), creating the folder. Errors are the system's text with
  // " (os error N)".
  Result<> enable();
  // Removes the entry; fails when there is none.
  Result<> disable();
  // On: the entry is there as a readable file and not withdrawn. Fails only when the folder
  // exists but can't be read.
  Result<bool> is_enabled() const;

  // The entry's text as enable() writes it.
  std::string entry_text() const;
  // The entry's full path; none when the folder is unknown.
  std::optional<std::string> path() const;

 private:
  std::optional<std::string> folder_;
  std::string file_name_;
  std::string app_name_;
  std::string program_;
  std::vector<std::string> arguments_;
};

}  // namespace qv::platform
