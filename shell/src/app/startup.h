// The start-up steps, run once when the event loop is ready, and the exit hook, run once when it
// ends. Each neighbouring module's step is a function here, so tests can record the order.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "app/result.h"

namespace qv::window {
class App;
}

namespace qv::startup {

struct StartupSteps {
  std::function<Result<>(window::App&)> build_main_window;
  std::function<bool(window::App&)> check_last_version;         // answers the version-changed flag
  std::function<void(bool version_changed)> start_gateway_repair;  // starts its own thread
  std::function<void(window::App&)> restore_app_icon;
  std::function<Result<>(window::App&)> build_tray;
  std::function<void(window::App&)> start_keep_awake;
  std::function<void(window::App&)> restore_holds;
  // Inputs of the installed-copy decision.
  std::function<std::optional<std::string>()> service_owner;  // QUORVANE_SERVICE_OWNER
  std::function<std::optional<std::string>()> executable_path;
  std::string identifier;
};

struct ExitSteps {
  std::function<void(window::App&)> save_huddle_geometry;
  std::function<void(window::App&)> release_keep_awake;
  std::function<void(window::App&)> release_all_holds;
};

// The steps of this program, calling each module that owns one.
StartupSteps standard_startup_steps();
ExitSteps standard_exit_steps();

// Runs the start-up steps in order. A failure to build the main window is returned at once; a
// missing tray host is one line on `diagnostics` and start-up goes on. Steps left empty are skipped.
Result<> setup_app(window::App& app, const StartupSteps& steps, std::ostream& diagnostics);

// Hides the main window when the program was started with "--at-login" and close-to-tray is on,
// unless there is no tray icon to bring it back from.
void hide_main_at_login(window::App& app);

// The exit hook: saves the huddle geometry, releases keep-awake, stops the WSL keep-alive processes.
void on_exit(window::App& app, const ExitSteps& steps);

}  // namespace qv::startup
