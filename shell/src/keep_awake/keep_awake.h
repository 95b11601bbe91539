// Keep-awake as the application starts, uses and ends it.
#pragma once

namespace qv::window {
class App;
}

namespace qv::keep_awake {

// Sends "keep-awake:state" to every page and rebuilds the tray whenever the engine's result changes,
// loads the stored settings, evaluates once and starts the 30-second clock.
void start_keep_awake(window::App& app);

// Ends the running hold so that the computer may sleep again (the exit hook).
void release_keep_awake(window::App& app);

}  // namespace qv::keep_awake
