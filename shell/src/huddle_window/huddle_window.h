// Huddle windows: the main page's window.open("about:blank") becomes a native window
// "huddle-<n>" that the page writes its huddle view into. It opens where the user last had one
// (remembered in "huddle-window.json") or beside the main window, and its title follows its page.
// Every other new-window request of the main page is refused; one announced for screen marks
// becomes an overlay instead (screen_marks.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "huddle_window/geometry.h"
#include "huddle_window/screen_marks.h"
#include "window/shell.h"

namespace qv::window {
class App;
}
namespace qv::commands {
class CommandRegistry;
}

namespace qv::huddle {

inline constexpr const char* kLabelPrefix = "huddle-";
inline constexpr const char* kFirstTitle = "Huddle";
inline constexpr const char* kAcceptedUrl = "about:blank";
inline constexpr const char* kGeometryFileName = "huddle-window.json";

// "huddle-window.json" in the app's data folder; none when that folder is unknown.
std::optional<std::string> huddle_geometry_path();

// The process-wide parts of the huddle windows.
struct HuddleWindows {
  RememberedGeometry geometry;
  std::atomic<std::uint32_t> counter{0};
  // The path of "huddle-window.json"; none when the data folder is unknown.
  std::function<std::optional<std::string>()> geometry_path = huddle_geometry_path;
  // Where the line about a window that couldn't be built goes (standard error by default).
  std::function<void(const std::string& line)> diagnostic;

  static HuddleWindows& process();
};

// The main window's new-window handler.
window::NewWindowAnswer on_new_window(window::App& app, HuddleWindows& huddles, screen_marks::ScreenMarks& marks,
                                      const window::NewWindowRequest& request);
window::NewWindowAnswer on_new_window(window::App& app, const window::NewWindowRequest& request);

// A huddle page's new title: the window takes it, or "Huddle" when it is empty.
void on_huddle_title_changed(window::Shell& shell, const std::string& label, const std::string& title);

// Runs first for every event of every window: remembers a huddle window's place as it moves or is
// resized, saves it when a huddle window goes, and takes huddles and overlays along with "main".
void on_huddle_window_event(window::App& app, HuddleWindows& huddles, const std::string& label,
                            const window::WindowEvent& event);
void on_huddle_window_event(window::App& app, const std::string& label, const window::WindowEvent& event);

// Writes the remembered geometry to its file; nothing when nothing is remembered. Failures are
// ignored (the value stays in memory for the next save).
void save_huddle_geometry(HuddleWindows& huddles);
void save_huddle_geometry(window::App& app);

// Destroys every huddle window (each one's destroyed event saves the geometry).
void close_huddle_windows(window::App& app);
// Brings every huddle window to the front; false when there is none.
bool focus_huddle_windows(window::App& app);

// huddle_window_focus, huddle_window_close, screen_marks_expect, screen_marks_show, screen_marks_close.
void register_huddle_commands(commands::CommandRegistry& registry);

}  // namespace qv::huddle
