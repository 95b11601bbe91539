// Saving a text that a page hands over into the user's Downloads folder, under a name that is safe
// for the file system and not yet taken: the body of the `save_download` command.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/result.h"

namespace qv::commands {
class CommandRegistry;
}

namespace qv::downloads {

// The most a saved text may hold, in UTF-8 bytes (1 MiB).
inline constexpr std::size_t kMaxContentsBytes = 1048576;
// Numbered names run from "<stem> (2)<ext>" to "<stem> (999)<ext>".
inline constexpr unsigned kLastNumber = 999;

// The name a page asked for, made safe: the nine characters " * / : < > ? \ | and control
// characters dropped, white space trimmed, leading dots removed, trimmed again; "download.txt"
// when nothing is left. Works on characters, never splitting a multi-byte one.
std::string clean_download_name(std::string_view name);

// The name for `number` (2..999): the stem, " (", the number, ")" and the extension, where the
// extension starts at the last dot unless that dot is the first character.
std::string numbered_name(std::string_view cleaned, unsigned number);

// Whether anything at all stands at `path` (a file, a folder, or a link, dangling or not).
bool path_taken(const std::string& path);

// `folder` joined with `name`, adding a separator only when the folder lacks one.
std::string join_path(const std::string& folder, const std::string& name);

// Saves `contents` into `folder` (none: the folder is unknown) under the cleaned, first free name,
// never replacing anything; answers the file's full path or the user's sentence.
Result<std::string> save_download(std::string_view name, std::string_view contents,
                                  const std::optional<std::string>& folder);

// save_download, with the user's Downloads folder.
void register_download_commands(commands::CommandRegistry& registry);

}  // namespace qv::downloads
