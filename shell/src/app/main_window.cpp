#include "app/main_window.h"

#include <future>
#include <optional>
#include <utility>

#include "config.h"
#include "app/app_icon.h"
#include "app/app_icon_family.h"
#include "app/start_timing.h"
#include "huddle_window/huddle_window.h"
#include "tray/tray.h"
#include "tray/tray_state.h"
#include "window/app.h"

namespace qv::startup {

using window::WindowEvent;

void destroy_windows_with_prefix(window::Shell& shell, const std::string& prefix) {
  for (const std::string& label : shell.window_labels()) {
    if (label.rfind(prefix, 0) == 0) shell.destroy(label);
  }
}

namespace {

struct PreparedIcon {
  unsigned family = 0;
  std::future<std::optional<window::Image>> image;
};

// Only the main thread touches this: prepared before the engine starts, taken by the main window.
std::optional<PreparedIcon>& prepared_icon() {
  static std::optional<PreparedIcon> prepared;
  return prepared;
}

std::optional<window::Image> main_window_icon() {
  const unsigned family = app_icon::current_family();
  std::optional<PreparedIcon> prepared = std::exchange(prepared_icon(), std::nullopt);
  if (prepared && prepared->family == family) return prepared->image.get();
  return app_icon::window_image(family);
}

}  // namespace

void prepare_main_window_icon() {
  const unsigned family = app_icon::current_family();
  prepared_icon() = PreparedIcon{family, std::async(std::launch::async, [family] { return app_icon::window_image(family); })};
}

Result<> build_main_window(window::App& app) {
  const auto& entry = config::kMainWindow;
  window::WindowOptions options;
  options.label = std::string(entry.label);
  options.url = window::asset_url(std::string(entry.url));
  options.title = std::string(entry.title);
  options.inner_size = window::Size{double(entry.width), double(entry.height)};
  options.min_inner_size = window::Size{double(entry.min_width), double(entry.min_height)};
  // The icon of the current family from the first frame (restore_app_icon may change it later).
  options.icon = main_window_icon();
  // window.open("about:blank") becomes a huddle window or a screen-marks overlay; nothing else opens.
  options.on_new_window = [&app](const window::NewWindowRequest& request) { return huddle::on_new_window(app, request); };
  options.on_page_load = [&app](const std::string&, const std::string& url, window::PageLoad event) {
    on_main_page_load(app, url, event);
  };
  return app.shell().create_window(options);
}

void on_main_page_load(window::App& app, const std::string&, window::PageLoad event) {
  start_mark(event == window::PageLoad::Started ? "main page load started" : "main page load finished");
  if (event != window::PageLoad::Started) return;
  huddle::close_huddle_windows(app);
  screen_marks::close_marks_windows(app);
}

void on_window_event(window::App& app, const std::string& label, WindowEvent& event) {
  // The huddle-window rules see every event first (and take huddles and overlays along with "main").
  huddle::on_huddle_window_event(app, label, event);

  if (event.kind == WindowEvent::Kind::CloseRequested && label == "tray") {
    event.prevent_close();
    tray::hide_panel(app);
  } else if (event.kind == WindowEvent::Kind::CloseRequested && label == "main") {
    auto tray = app.state<tray::TrayState>();
    // Closing to the tray needs a tray icon to come back from, shown by a tray host now: without
    // one a hidden main window could never be reached again.
    if (tray && tray->closeToTray.load() && app.shell().tray_shown()) {
      event.prevent_close();
      app.shell().hide("main");
    }
  } else if (event.kind == WindowEvent::Kind::Destroyed && label == "main") {
    // Nothing brings a destroyed main window back (the hidden tray panel, say, is no way back to
    // it): the program ends with it.
    app.exit(0);
  } else if (event.kind == WindowEvent::Kind::Focused && !event.focused && label == "tray") {
    tray::hide_panel(app);
  }
}

}  // namespace qv::startup
