#pragma once
// The PATH given to child programs that must find per-user command-line tools (the gateway, the
// terminal for agent sessions, speech tools): the host's own PATH followed by the folders where
// per-user installers put such tools, when they exist and are not listed yet.
//
// The list is built by pure functions from the environment and a view of the file system, with
// the Windows rules (";" lists with quotes, backslash paths) and the Linux rules (":" lists, the
// same per-user folders in their Linux form). tool_search_path() applies the running platform's.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::gateway {

struct SearchPathInputs {
  // An environment variable's value; nothing when it is not set.
  std::function<std::optional<std::string>(const std::string& name)> env;
  // Whether a path is an existing folder (following links).
  std::function<bool(const std::string& path)> is_dir;
  // The names of a folder's entries; empty when it cannot be read.
  std::function<std::vector<std::string>(const std::string& path)> list_dir;
};

// Windows rules.
std::vector<std::string> split_windows_path_list(std::string_view value);
// Entries holding ";" are quoted; an entry holding a double quote can't be written and is left out.
std::string join_windows_path_list(const std::vector<std::string>& entries);
bool windows_paths_equal(std::string_view a, std::string_view b);
std::string windows_tool_search_path(const SearchPathInputs& inputs);

// Linux rules.
std::vector<std::string> split_linux_path_list(std::string_view value);
// An entry holding ":" can't be written and is left out.
std::string join_linux_path_list(const std::vector<std::string>& entries);
bool linux_paths_equal(std::string_view a, std::string_view b);
std::string linux_tool_search_path(const SearchPathInputs& inputs);

// The running system's environment and file system.
SearchPathInputs system_search_path_inputs();

// The value for this platform, computed afresh on every call.
std::string tool_search_path();
// Splits a value of tool_search_path() into its folders.
std::vector<std::string> split_tool_search_path(std::string_view value);

}  // namespace qv::gateway
