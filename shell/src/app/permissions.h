// The answer to a page's permission request: the microphone, the camera and screen capture are
// granted without a prompt to the program's own pages (and the blank huddle windows the main page
// opens, which share its origin); everything else, and every other page or frame, gets the web
// engine's own handling.
#pragma once

#include "window/shell.h"

namespace qv::startup {

window::PermissionAnswer on_permission_request(const window::PermissionRequest& request);

}  // namespace qv::startup
