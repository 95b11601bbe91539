// The pages' update commands: update_setup, update_check, update_install, update_restart.
#pragma once

#include "app/commands.h"

namespace qv::updates {

void register_update_commands(commands::CommandRegistry& registry);

// Whether this is a development build (the pages then leave updates alone).
bool development_build();

}  // namespace qv::updates
