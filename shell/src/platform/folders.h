// The folders the host keeps its files in, and the user's own folders.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/result.h"

namespace qv::platform {

// The per-user roaming data folder of the program: $XDG_CONFIG_HOME/app.quorvane.desktop (by
// default ~/.config/app.quorvane.desktop). None when the system has no such folder.
std::optional<std::string> app_config_dir();
// The per-user local data folder: $XDG_DATA_HOME/app.quorvane.desktop (models, web storage).
std::optional<std::string> app_data_dir();
// The user's Downloads folder, as the desktop names it; none when unknown. Never created here.
std::optional<std::string> downloads_dir();
std::string home_dir();

// The full path of the running executable; none when the system cannot tell.
std::optional<std::string> executable_path();

// The system's text for an error number, as the host's errors show it:
// "No such file or directory (os error 2)".
std::string os_error(int code);

// Writes a file atomically: a temporary file beside it, flushed, then renamed over it. Creates the
// folder with its parents. The error is the system's text.
Result<> write_file_atomically(const std::string& path, std::string_view bytes);

}  // namespace qv::platform
