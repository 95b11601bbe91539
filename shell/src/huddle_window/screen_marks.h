// Screen-marks overlays: transparent, click-through windows "screen-marks-<n>" that the main page
// draws marks into while a monitor is shared. The page announces one with `screen_marks_expect`;
// its next window.open("about:blank") within 2 seconds becomes the overlay. Here the overlays are
// built but never shown (`screen_marks_show` answers false), as the interface only asks for them
// on another platform.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "window/shell.h"

namespace qv::window {
class App;
}

namespace qv::screen_marks {

inline constexpr std::chrono::seconds kAnnouncementLifetime{2};
inline constexpr const char* kLabelPrefix = "screen-marks-";
inline constexpr const char* kTitle = "Drawings on your screen";
inline constexpr window::Size kFirstSize{320, 200};

// The announcement: one instant of the monotonic clock, set by `expect`, used up by `take`.
class Announcement {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit Announcement(Clock clock = std::chrono::steady_clock::now) : clock_(std::move(clock)) {}

  // Sets it to now, replacing an earlier one.
  void expect();
  // Takes it: true when there was one, set no more than 2 seconds ago. Empty afterwards either way.
  bool take();

 private:
  Clock clock_;
  std::mutex mutex_;
  std::optional<std::chrono::steady_clock::time_point> at_;
};

// The process-wide announcement and overlay counter.
struct ScreenMarks {
  Announcement announcement;
  std::atomic<std::uint32_t> counter{0};
  // Where the line about an overlay that couldn't be built goes (standard error by default).
  std::function<void(const std::string& line)> diagnostic;

  static ScreenMarks& process();
};

// Destroys every earlier overlay, then builds the hidden, click-through overlay the page asked for.
window::NewWindowAnswer open_marks_window(window::App& app, ScreenMarks& marks, const window::NewWindowRequest& request);
// Destroys every overlay; failures are ignored.
void close_marks_windows(window::App& app);
// Lays an overlay over a monitor: not on this platform, so always false.
bool show_marks_window(window::App& app, std::uint32_t display_id);

}  // namespace qv::screen_marks
