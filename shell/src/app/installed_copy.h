// Whether this copy of the program is the installed one. Only the installed copy installs, removes
// or repairs the gateway's background service; development builds (under target/debug or
// target/release) and test copies leave it alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::startup {

// The decision from its inputs: the value of QUORVANE_SERVICE_OWNER (none when unset), the full
// path of the running executable (none when unknown) and the application identifier.
bool decide_installed_copy(const std::optional<std::string>& service_owner, const std::optional<std::string>& exe_path,
                           std::string_view identifier);

// Stores the decision; a value already stored stays. Answers the stored value.
bool store_installed_copy(bool installed);

// The stored decision; false before start-up decided it. Safe from any thread.
bool installed_copy();
std::optional<bool> installed_copy_if_decided();

}  // namespace qv::startup
