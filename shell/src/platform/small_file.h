// Reading the host's small files whole.
#pragma once

#include <optional>
#include <string>

namespace qv::platform {

// The whole content of the regular file at `path`; none when it is missing, not a regular file
// (a folder, say) or can't be read.
std::optional<std::string> read_small_file(const std::string& path);

}  // namespace qv::platform
