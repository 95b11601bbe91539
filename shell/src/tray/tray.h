// The tray: its icon, tooltip and menu, the tray panel window, the gateway pause and resume, the
// gateway status poll, and the tray's commands. Other modules call `set_gateway_status` after each
// gateway status they read and `rebuild_tray` after anything the tray shows changed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "keep_awake/keep_awake_state.h"
#include "app/result.h"
#include "tray/tray_state.h"
#include "window/shell.h"

namespace qv::window {
class App;
}
namespace qv::commands {
class CommandRegistry;
}

namespace qv::tray {

// How the tray reaches the gateway sidecar.
struct GatewayAccess {
  std::function<Result<Json>(const std::vector<std::string>& args)> run;  // one sidecar run
  std::function<Json()> status;                                          // the local status object
  std::function<bool()> program_exists;                                  // the sidecar lies beside us
  std::function<bool()> installed_copy;                                  // this copy owns the service
};

struct TrayHooks {
  // Starts work on a thread of its own (menu actions, the delayed hide, the status threads).
  std::function<void(std::function<void()>)> spawn;
  std::chrono::milliseconds hideDelay{170};
  std::chrono::seconds pollInterval{120};
  GatewayAccess gateway;
};

// The real threads and gateway.
std::shared_ptr<TrayHooks> system_tray_hooks();

// Everything the tray works with, held so that threads may keep it beyond a call.
struct TrayContext {
  std::shared_ptr<window::Shell> shell;
  std::shared_ptr<TrayState> tray;
  std::shared_ptr<keep_awake::KeepAwake> keepAwake;  // none when keep-awake is not registered

  static TrayContext of(window::App& app);
  TrayHooks& hooks() const { return *tray->hooks; }
};

inline constexpr const char* kTrayIconId = "quorvane";
inline constexpr const char* kPanelLabel = "tray";
inline constexpr const char* kMainLabel = "main";

// The 32 x 32 image of the current app icon family at a summary level (0..2).
window::Image tray_image(int level);

// {"snapshot", "local", "keepAwake"}: what the tray panel shows.
Json tray_panel_state(const TrayContext& ctx);

// Creates the icon with its menu and starts the gateway status threads. Fails with the shell's
// sentence when there is no tray host.
Result<> build_tray(window::App& app);
Result<> build_tray(const TrayContext& ctx);

// Brings image, tooltip and menu up to date and sends "tray:state" to the panel. Any thread.
void rebuild_tray(window::App& app);
void rebuild_tray(const TrayContext& ctx);

// Stores a local gateway status for the tray and rebuilds it. Any thread.
void set_gateway_status(window::App& app, const Json& status);
void set_gateway_status(const TrayContext& ctx, const Json& status);

// Stores the main window's snapshot, rebuilds, and hands the count of agents working here to
// keep-awake (which re-evaluates when it changed).
void tray_set_state(const TrayContext& ctx, Json snapshot);

// Shows, unminimises and focuses the main window; nothing when it does not exist.
void show_main_window(const TrayContext& ctx);

// The panel window "tray", created hidden on first use.
Result<> panel_window(const TrayContext& ctx);
// A left click on the icon: toggles the panel beside the icon (`icon` in physical pixels).
void on_tray_icon_event(const TrayContext& ctx, const std::optional<window::Rect>& icon);
void show_panel(const TrayContext& ctx, window::Position at);
// Starts the panel's leaving and hides it after the delay unless it is shown again meanwhile.
void hide_panel(window::App& app);
void hide_panel(const TrayContext& ctx);
// Stores the clamped height and re-places the panel at its anchor, no taller than its work area.
void size_panel(const TrayContext& ctx, double height);

// A chosen menu item.
void on_tray_menu_event(const TrayContext& ctx, const std::string& id);

// Pauses (removes) or resumes (installs) the gateway's background service; answers the new status.
Result<Json> set_gateway_service(const TrayContext& ctx, bool pause);

// Reads the gateway status once and stores it (the start-up refresh).
void refresh_gateway_status(const TrayContext& ctx);
// One round of the status poll: reads and stores the status when the sidecar is there.
void poll_gateway_status(const TrayContext& ctx);

// tray_state, tray_set_state, tray_size_panel, tray_open_main, tray_hide_panel,
// tray_set_close_to_tray, gateway_pause, gateway_resume.
void register_tray_commands(commands::CommandRegistry& registry);

}  // namespace qv::tray
