// The computer's host name.
#pragma once

#include <string>

namespace qv::platform {

// The host name as the system gives it, as UTF-8 text (invalid bytes become U+FFFD); "localhost"
// when the system cannot tell.
std::string host_name();

}  // namespace qv::platform
