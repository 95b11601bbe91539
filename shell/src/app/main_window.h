// The main window, labelled "main", and the rules every window event goes through.
#pragma once

#include <string>

#include "app/result.h"
#include "window/shell.h"

namespace qv::window {
class App;
}

namespace qv::startup {

// Starts decoding the main window's icon on a thread of its own, so the work overlaps the web
// engine's start; build_main_window takes the result (or decodes it then, for another family).
void prepare_main_window_icon();

// Builds "main" from the built-in window entry, with its new-window and page-load handlers.
Result<> build_main_window(window::App& app);

// A load of the main page: when it starts, every huddle window and screen-marks overlay goes.
void on_main_page_load(window::App& app, const std::string& url, window::PageLoad event);

// The one window-event handler of the application.
void on_window_event(window::App& app, const std::string& label, window::WindowEvent& event);

// Destroys every window whose label begins with `prefix`; failures are ignored.
void destroy_windows_with_prefix(window::Shell& shell, const std::string& prefix);

}  // namespace qv::startup
