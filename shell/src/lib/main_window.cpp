#include "lib/main_window.h"

#include "config.h"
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

Result<> build_main_window(window::App& app) {
  const auto& entry = config::kMainWindow;
  window::WindowOptions options;
  options.label = std::string(entry.label);
  options.url = window::asset_url(std::string(entry.url));
  options.title = std::string(entry.title);
  options.inner_size = window::Size{double(entry.width), double(entry.height)};
  options.min_inner_size = window::Size{double(entry.min_width), double(entry.min_height)};
  // Huddle windows and screen-marks overlays are built by their own modules; until a request is
  // taken by one of them, the page's new-window requests open nothing.
  options.on_new_window = [](const window::NewWindowRequest&) { return window::NewWindowAnswer::Deny; };
  options.on_page_load = [&app](const std::string&, const std::string& url, window::PageLoad event) {
    on_main_page_load(app, url, event);
  };
  return app.shell().create_window(options);
}

void on_main_page_load(window::App& app, const std::string&, window::PageLoad event) {
  if (event != window::PageLoad::Started) return;
  destroy_windows_with_prefix(app.shell(), "huddle-");
  destroy_windows_with_prefix(app.shell(), "screen-marks-");
}

void on_window_event(window::App& app, const std::string& label, WindowEvent& event) {
  // Huddle windows and overlays follow the main window out.
  if (event.kind == WindowEvent::Kind::Destroyed && label == "main") {
    destroy_windows_with_prefix(app.shell(), "huddle-");
    destroy_windows_with_prefix(app.shell(), "screen-marks-");
  }

  if (event.kind == WindowEvent::Kind::CloseRequested && label == "tray") {
    event.prevent_close();
    tray::hide_panel(app);
  } else if (event.kind == WindowEvent::Kind::CloseRequested && label == "main") {
    auto tray = app.state<tray::TrayState>();
    // Closing to the tray needs a tray icon to come back from.
    if (tray && tray->closeToTray.load() && app.shell().has_tray()) {
      event.prevent_close();
      app.shell().hide("main");
    }
  } else if (event.kind == WindowEvent::Kind::Focused && !event.focused && label == "tray") {
    tray::hide_panel(app);
  }
}

}  // namespace qv::startup
