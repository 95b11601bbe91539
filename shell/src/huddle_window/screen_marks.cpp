/*
 * Keeps a single-use, short-lived announcement and builds the overlay windows. `expect` stores an
 * instant and `take` consumes it. Opening an overlay destroys the earlier ones, then creates a
 * hidden, numbered window and makes it click-through; a window that can't be built is reported and
 * answered with a denial.
 */
#include "huddle_window/screen_marks.h"

#include <iostream>

#include "window/app.h"

namespace qv::screen_marks {

void Announcement::expect() {
  const auto now = clock_();
  std::lock_guard lock(mutex_);
  at_ = now;
}

bool Announcement::take() {
  std::optional<std::chrono::steady_clock::time_point> at;
  {
    std::lock_guard lock(mutex_);
    // Swapping empties the stored instant even when it has expired, so one announcement can't
    // serve two requests.
    at.swap(at_);
  }
  if (!at) return false;
  // An age of exactly 2 seconds still counts; 2.001 seconds doesn't.
  return clock_() - *at <= kAnnouncementLifetime;
}

ScreenMarks& ScreenMarks::process() {
  static ScreenMarks marks;
  return marks;
}

window::NewWindowAnswer open_marks_window(window::App& app, ScreenMarks& marks, const window::NewWindowRequest& request) {
  close_marks_windows(app);
  // `fetch_add` returns the old value, so the first label ends in 1.
  const std::uint32_t n = marks.counter.fetch_add(1) + 1;

  window::WindowOptions options;
  options.label = kLabelPrefix + std::to_string(n);
  options.url = request.url;
  options.opened_from = request;
  options.title = kTitle;
  options.inner_size = kFirstSize;
  options.transparent = true;
  options.decorations = false;
  options.resizable = false;
  options.shadow = false;
  options.always_on_top = true;
  options.visible = false;
  options.focused = false;
  options.focusable = false;
  options.content_protected = true;  // no counterpart on this desktop: captures include the overlay
  options.skip_taskbar = true;
  options.visible_on_all_workspaces = true;

  Result<> built = app.shell().create_window(options);
  if (!built) {
    const std::string line = "Quorvane: couldn't open the window for marks on your screen: " + built.error();
    if (marks.diagnostic) marks.diagnostic(line);
    else std::cerr << line << std::endl;
    return window::NewWindowAnswer::Deny;
  }
  // The window is addressed by its label, so this has to follow a successful creation.
  app.shell().set_ignore_cursor_events(options.label, true);
  return window::NewWindowAnswer::UseWindow;
}

void close_marks_windows(window::App& app) {
  for (const std::string& label : app.shell().window_labels()) {
    // A backward search from position 0 can match only at the start, which makes this a prefix
    // test.
    if (label.rfind(kLabelPrefix, 0) == 0) app.shell().destroy(label);
  }
}

bool show_marks_window(window::App&, std::uint32_t) { return false; }

}  // namespace qv::screen_marks
