/*
 * Runs the start-up and exit sequences over tables of replaceable steps. The standard tables bind
 * the steps to the real modules; setup_app and on_exit fix the order and skip a step that is
 * empty. The run function calls setup_app from the event loop and ends the process if it fails,
 * and reaches on_exit once the loop has ended.
 */
#include "app/startup.h"

#include <cstdlib>
#include <ostream>

#include "config.h"
#include "huddle_window/huddle_window.h"
#include "keep_awake/keep_awake.h"
#include "app/app_icon.h"
#include "gateway/gateway_service.h"
#include "app/installed_copy.h"
#include "app/main_window.h"
#include "app/start_timing.h"
#include "platform/folders.h"
#include "tray/tray.h"
#include "tray/tray_state.h"
#include "updates/last_version.h"
#include "window/app.h"
#include "wsl_computer/wsl_computer.h"

namespace qv::startup {

StartupSteps standard_startup_steps() {
  StartupSteps steps;
  steps.build_main_window = build_main_window;
  steps.check_last_version = [](window::App&) { return updates::check_last_version(); };
  steps.start_gateway_repair = [](bool version_changed) { gateway::refresh_gateway_service_thread(version_changed); };
  steps.restore_app_icon = [](window::App& app) { app_icon::restore_app_icon(app); };
  steps.build_tray = [](window::App& app) { return tray::build_tray(app); };
  steps.start_keep_awake = [](window::App& app) { keep_awake::start_keep_awake(app); };
  steps.restore_holds = [](window::App& app) { wsl::restore_holds(app); };
  // Passed on as it stands: unset becomes nothing, and decide_installed_copy alone judges the
  // value.
  steps.service_owner = []() -> std::optional<std::string> {
    const char* value = std::getenv("QUORVANE_SERVICE_OWNER");
    if (!value) return std::nullopt;
    return std::string(value);
  };
  steps.executable_path = platform::executable_path;
  steps.identifier = std::string(config::kIdentifier);
  return steps;
}

// Each step here takes the app and reports nothing back, so no failure can stop the steps after
// it.
ExitSteps standard_exit_steps() {
  ExitSteps steps;
  steps.save_huddle_geometry = [](window::App& app) { huddle::save_huddle_geometry(app); };
  steps.release_keep_awake = [](window::App& app) { keep_awake::release_keep_awake(app); };
  steps.release_all_holds = [](window::App& app) { wsl::release_all_holds(app); };
  return steps;
}

// Only a failure to build the main window makes this fail; a tray failure is written to
// `diagnostics` and start-up goes on.
Result<> setup_app(window::App& app, const StartupSteps& steps, std::ostream& diagnostics) {
  // 1. The main window; nothing else runs without it.
  if (steps.build_main_window) {
    Result<> built = steps.build_main_window(app);
    // Leaves before the installed-copy decision is stored, so installed_copy keeps answering false
    // after this failure.
    if (!built) return built;
  }
  start_mark("main window");
  // 2. Whether this copy owns the gateway's background service.
  const auto owner = steps.service_owner ? steps.service_owner() : std::nullopt;
  const auto exe = steps.executable_path ? steps.executable_path() : std::nullopt;
  // Must come before the gateway repair starts its thread, so that anything there asking
  // installed_copy finds a decided answer. With both inputs missing the decision is false.
  store_installed_copy(decide_installed_copy(owner, exe, steps.identifier));
  // 3. The version recorded at the previous start.
  const bool version_changed = steps.check_last_version ? steps.check_last_version(app) : false;
  // 4. The gateway service repair, on a thread of its own.
  if (steps.start_gateway_repair) steps.start_gateway_repair(version_changed);
  start_mark("version, gateway repair");
  // 5. The chosen app icon, before the tray takes its image.
  if (steps.restore_app_icon) steps.restore_app_icon(app);
  start_mark("app icon");
  // 6. The tray icon; the program runs on without one.
  if (steps.build_tray) {
    Result<> tray = steps.build_tray(app);
    if (!tray) diagnostics << "Quorvane: no menu bar or tray icon: " << tray.error() << std::endl;
  }
  start_mark("tray");
  // 7., 8.
  if (steps.start_keep_awake) steps.start_keep_awake(app);
  if (steps.restore_holds) steps.restore_holds(app);
  // Hiding comes last because it depends on the earlier steps: the window must exist and the tray
  // must have been tried, or has_tray would answer for a tray not built yet.
  start_mark("keep-awake, holds");
  // 9.
  hide_main_at_login(app);
  return {};
}

// Leaves the window hidden only when every condition holds: started with "--at-login", closing to
// the tray switched on, a tray icon present and "main" still there. If one is missing, the window
// stays as it was built.
void hide_main_at_login(window::App& app) {
  bool at_login = false;
  // The argument must match exactly; "--at-login=1" doesn't count.
  for (const std::string& arg : app.args()) at_login = at_login || arg == "--at-login";
  if (!at_login) return;
  auto tray = app.state<tray::TrayState>();
  if (!tray || !tray->closeToTray.load()) return;
  // Without a tray icon nothing could bring the window back.
  if (!app.shell().has_tray()) return;
  if (app.shell().has_window("main")) app.shell().hide("main");
}

// The run function calls this through the exit hook before it destroys the windows, so the huddle
// geometry is saved before that teardown. It also runs when background work hasn't settled in
// time, so steps can't assume that all commands have finished.
void on_exit(window::App& app, const ExitSteps& steps) {
  if (steps.save_huddle_geometry) steps.save_huddle_geometry(app);
  if (steps.release_keep_awake) steps.release_keep_awake(app);
  if (steps.release_all_holds) steps.release_all_holds(app);
}

}  // namespace qv::startup
