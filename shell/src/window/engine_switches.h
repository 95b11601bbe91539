// Switches the web engine is started with for the program's pages.
#pragma once

#include <string>

namespace qv::window {

// The engine throttles the timers of hidden pages (about once a second) and lowers their priority;
// the program's pages keep time in the tray (the tray feed, keep-awake's working-agents count, every
// page timer), so these switches are always on.
inline constexpr const char* kKeepTimeSwitches[] = {
    "--disable-background-timer-throttling",
    "--disable-renderer-backgrounding",
    "--disable-backgrounding-occluded-windows",
};

// `flags` (the engine's flag variable as it stands) with every switch above that it lacks added.
std::string with_keep_time_switches(const std::string& flags);

// Adds them to QTWEBENGINE_CHROMIUM_FLAGS; call before the engine starts (before the first profile).
void keep_pages_running();

}  // namespace qv::window
