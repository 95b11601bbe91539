/*
 * Starts the tray with the real hooks and a signed-in, connecting snapshot.
 */
#include "tray/tray_state.h"

#include "tray/tray.h"

namespace qv::tray {

TrayState::TrayState()
    : hooks(system_tray_hooks()), snapshot_(Json{{"signedIn", true}, {"connection", "connecting"}}) {}

TrayState::~TrayState() = default;

}  // namespace qv::tray
