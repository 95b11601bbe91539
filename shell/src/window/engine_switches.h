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

// The script engine compiles a text pattern to machine code when it is first used, instead of
// interpreting it first and compiling it again once it runs often. The message formatter's
// patterns are large and all used at once when the first room is drawn: interpreted first, they
// cost that drawing several times what compiling them costs.
inline constexpr const char* kScriptSwitch = "--js-flags=--no-regexp-tier-up";

// `flags` with the switch above added, unless it already sets the engine's script flags (the
// engine reads one such switch: one set by hand wins).
std::string with_script_switch(const std::string& flags);

// Adds it to QTWEBENGINE_CHROMIUM_FLAGS; call before the engine starts.
void tune_script_engine();

}  // namespace qv::window
