/*
 * Connects the keep-awake engine to the application's windows and tray. Starting installs a
 * listener that sends the current state to the pages and rebuilds the tray, then starts the
 * engine; without a keep-awake state both functions do nothing.
 */
#include "keep_awake/keep_awake.h"

#include "keep_awake/engine.h"
#include "keep_awake/settings.h"
#include "tray/tray.h"
#include "window/app.h"

namespace qv::keep_awake {

void start_keep_awake(window::App& app) {
  auto state = app.state<KeepAwake>();
  if (!state) return;
  // Weak references only: the listener lives inside the state it reports on.
  std::weak_ptr<window::Shell> shell = app.shell_ptr();
  std::weak_ptr<tray::TrayState> trayState = app.state<tray::TrayState>();
  std::weak_ptr<KeepAwake> weak = state;
  // Installed before the engine starts, because the first evaluation already reports a change.
  // Without a tray the pages are still told.
  state->env->on_state_changed = [shell, trayState, weak] {
    auto s = shell.lock();
    auto keepAwake = weak.lock();
    if (!s || !keepAwake) return;
    s->emit_all("keep-awake:state", keep_awake_state_json(*keepAwake));
    if (auto t = trayState.lock()) tray::rebuild_tray(tray::TrayContext{s, t, keepAwake});
  };
  start_keep_awake(state);
}

void release_keep_awake(window::App& app) {
  if (auto state = app.state<KeepAwake>()) release_keep_awake(*state);
}

}  // namespace qv::keep_awake
