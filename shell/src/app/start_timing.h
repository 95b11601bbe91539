// Start-up timestamps for measuring the way to the first screen: with QUORVANE_START_TIMING set,
// each mark prints its time since the process started to stderr; otherwise marks cost nothing.
#pragma once

namespace qv::startup {

void start_mark(const char* what);

}  // namespace qv::startup
