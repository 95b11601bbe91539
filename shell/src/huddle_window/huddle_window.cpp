/*
 * Opens, tracks and closes the native windows behind the main page's new-window requests. A
 * request is refused, passed on to the screen marks, or turned into a window placed from the
 * remembered geometry, the monitors and the main window. Move and resize events then update that
 * geometry in memory, and a huddle window's destruction writes it to the file. Windows are
 * recognised by their label prefix alone, so no separate list of open huddles is kept. The state
 * lives in HuddleWindows, which the longer overloads take as a parameter and the shorter ones
 * fetch from process().
 */
#include "huddle_window/huddle_window.h"

#include <cmath>
#include <iostream>

#include "huddle_window/placement.h"
#include "app/commands.h"
#include "platform/folders.h"
#include "platform/small_file.h"
#include "window/app.h"

namespace qv::huddle {

namespace {

bool is_huddle(const std::string& label) { return label.rfind(kLabelPrefix, 0) == 0; }

// Returns a list of its own, so callers can destroy windows while walking it.
std::vector<std::string> huddle_labels(window::Shell& shell) {
  std::vector<std::string> labels;
  for (const std::string& label : shell.window_labels()) {
    if (is_huddle(label)) labels.push_back(label);
  }
  return labels;
}

// An unknown path, an unreadable file and malformed text all give nothing, and placement then
// falls back to the default size.
std::optional<Geometry> read_geometry_file(const std::function<std::optional<std::string>()>& geometry_path) {
  const auto path = geometry_path ? geometry_path() : std::nullopt;
  if (!path) return std::nullopt;
  const auto text = platform::read_small_file(*path);
  if (!text) return std::nullopt;
  return decode_geometry(*text);
}

// Guards the divisions by scale in this file: a missing, zero, negative, infinite or NaN scale is
// refused.
bool usable_scale(const std::optional<double>& scale) { return scale && *scale > 0 && std::isfinite(*scale); }

// The visible, not minimised main window's outer rectangle in logical pixels.
std::optional<window::Rect> main_window_reference(const window::Shell& shell) {
  const std::string main = "main";
  if (!shell.has_window(main) || shell.is_visible(main) != true) return std::nullopt;
  if (shell.is_minimized(main) == true) return std::nullopt;
  const auto scale = shell.scale_factor(main);
  const auto position = shell.outer_position(main);
  const auto size = shell.outer_size(main);
  if (!usable_scale(scale) || !position || !size) return std::nullopt;
  // Physical pixels become logical ones: at scale 1.5, x 300 and width 1200 become 200 and 800.
  return window::Rect{position->x / *scale, position->y / *scale, size->width / *scale, size->height / *scale};
}

void remember_place(window::Shell& shell, HuddleWindows& huddles, const std::string& label) {
  // The place from before a window went fullscreen, minimised or maximised stays remembered.
  if (shell.is_fullscreen(label) == true || shell.is_minimized(label) == true || shell.is_maximized(label) == true) {
    return;
  }
  // Pairs the outer position with the inner size, as Geometry defines them. When any of the values
  // is missing, the earlier geometry stays.
  const auto scale = shell.scale_factor(label);
  const auto position = shell.outer_position(label);
  const auto size = shell.inner_size(label);
  if (!usable_scale(scale) || !position || !size) return;
  huddles.geometry.remember(
      {position->x / *scale, position->y / *scale, size->width / *scale, size->height / *scale});
}

}  // namespace

HuddleWindows& HuddleWindows::process() {
  // Created on the first call, which the language makes safe between threads, and shared by all
  // later callers.
  static HuddleWindows huddles;
  return huddles;
}

std::optional<std::string> huddle_geometry_path() {
  const auto folder = platform::app_config_dir();
  if (!folder) return std::nullopt;
  return *folder + "/" + kGeometryFileName;
}

window::NewWindowAnswer on_new_window(window::App& app, HuddleWindows& huddles, screen_marks::ScreenMarks& marks,
                                      const window::NewWindowRequest& request) {
  // Tested before the announcement is taken, so a refused request doesn't use one up.
  if (request.url != kAcceptedUrl) return window::NewWindowAnswer::Deny;
  if (marks.announcement.take()) return screen_marks::open_marks_window(app, marks, request);

  // fetch_add returns the old count, so the first window is "huddle-1". The number is spent even
  // if the window can't be created, so a later window doesn't get the same label.
  const std::uint32_t n = huddles.counter.fetch_add(1) + 1;
  const std::string label = kLabelPrefix + std::to_string(n);
  // The file is read at most once; later huddles open from the value in memory, which includes
  // moves made since.
  const auto remembered = huddles.geometry.load_once([&] { return read_geometry_file(huddles.geometry_path); });

  window::Shell& shell = app.shell();
  const Placement placement =
      place_huddle(remembered, logical_work_areas(shell.monitors()), main_window_reference(shell));

  window::WindowOptions options;
  options.label = label;
  options.url = request.url;
  options.opened_from = request;
  options.inner_size = placement.size;
  options.position = placement.position;
  options.title = kFirstTitle;
  options.min_inner_size = kMinimumSize;
  // Captured weakly, so the title handler doesn't keep the shell alive and does nothing once it is
  // gone.
  std::weak_ptr<window::Shell> weak_shell = app.shell_ptr();
  options.on_title_changed = [weak_shell](const std::string& window_label, const std::string& title) {
    if (auto shell = weak_shell.lock()) on_huddle_title_changed(*shell, window_label, title);
  };

  Result<> built = shell.create_window(options);
  // A failed window is reported in one line, and the page's request is denied rather than left
  // without a window.
  if (!built) {
    const std::string line = "Quorvane: couldn't open the huddle's window: " + built.error();
    if (huddles.diagnostic) huddles.diagnostic(line);
    else std::cerr << line << std::endl;
    return window::NewWindowAnswer::Deny;
  }
  return window::NewWindowAnswer::UseWindow;
}

window::NewWindowAnswer on_new_window(window::App& app, const window::NewWindowRequest& request) {
  return on_new_window(app, HuddleWindows::process(), screen_marks::ScreenMarks::process(), request);
}

void on_huddle_title_changed(window::Shell& shell, const std::string& label, const std::string& title) {
  shell.set_title(label, title.empty() ? std::string(kFirstTitle) : title);
}

void on_huddle_window_event(window::App& app, HuddleWindows& huddles, const std::string& label,
                            const window::WindowEvent& event) {
  using Kind = window::WindowEvent::Kind;
  // Moves and resizes change the value in memory alone; the file is written when a huddle window
  // is destroyed, not at each step of a drag.
  if ((event.kind == Kind::Resized || event.kind == Kind::Moved) && is_huddle(label)) {
    remember_place(app.shell(), huddles, label);
  } else if (event.kind == Kind::Destroyed && is_huddle(label)) {
    save_huddle_geometry(huddles);
  } else if (event.kind == Kind::Destroyed && label == "main") {
    // The huddles' own destroyed events come back through this function and save the geometry, so
    // nothing is saved here directly.
    close_huddle_windows(app);
    screen_marks::close_marks_windows(app);
  }
}

void on_huddle_window_event(window::App& app, const std::string& label, const window::WindowEvent& event) {
  on_huddle_window_event(app, HuddleWindows::process(), label, event);
}

void save_huddle_geometry(HuddleWindows& huddles) {
  // current() doesn't load, so if nothing was loaded or remembered the existing file is left
  // untouched.
  const auto geometry = huddles.geometry.current();
  if (!geometry) return;
  const auto path = huddles.geometry_path ? huddles.geometry_path() : std::nullopt;
  if (!path) return;
  // The folder is created on the way; a failure leaves the value in memory for the next save.
  (void)platform::write_file_atomically(*path, encode_geometry(*geometry));
}

void save_huddle_geometry(window::App&) { save_huddle_geometry(HuddleWindows::process()); }

void close_huddle_windows(window::App& app) {
  for (const std::string& label : huddle_labels(app.shell())) app.shell().destroy(label);
}

bool focus_huddle_windows(window::App& app) {
  window::Shell& shell = app.shell();
  const auto labels = huddle_labels(shell);
  // The windows take the focus in turn, so the last label in the list is the last to ask for it. A
  // window is restored and shown before it is focused.
  for (const std::string& label : labels) {
    shell.unminimize(label);
    shell.show(label);
    shell.set_focus(label);
  }
  return !labels.empty();
}

// The handlers capture nothing: they reach the windows through the call's app and the shared state
// through process().
void register_huddle_commands(commands::CommandRegistry& registry) {
  using commands::Invocation;
  using commands::Reply;
  registry.add_sync("huddle_window_focus", [](Invocation& call) -> Reply { return Json(focus_huddle_windows(call.app)); });
  registry.add_sync("huddle_window_close", [](Invocation& call) -> Reply {
    close_huddle_windows(call.app);
    return Json(nullptr);
  });
  // Has to arrive before the window.open it announces, because on_new_window looks for the
  // announcement when the request comes in and otherwise opens a huddle.
  registry.add_sync("screen_marks_expect", [](Invocation&) -> Reply {
    screen_marks::ScreenMarks::process().announcement.expect();
    return Json(nullptr);
  });
  registry.add_sync("screen_marks_show", [](Invocation& call) -> Reply {
    const auto id = call.arg<std::uint32_t>("id");
    return Json(screen_marks::show_marks_window(call.app, id));
  });
  registry.add_sync("screen_marks_close", [](Invocation& call) -> Reply {
    screen_marks::close_marks_windows(call.app);
    return Json(nullptr);
  });
}

}  // namespace qv::huddle
