// Opening at login: `login_item_set` and `login_item_state` over the login-item facility, which is
// this program's XDG autostart entry "quorvane.desktop" starting it with "--at-login".
#pragma once

#include "app/result.h"
#include "platform/autostart.h"

namespace qv::commands {
class CommandRegistry;
}

namespace qv::login_item {

// The entry for the running program: "Quorvane", its executable, "--at-login".
platform::AutostartEntry& login_item();

// Turns opening at login on or off and answers the state read back. A failed change answers
// "Couldn't change opening at login: " and the cause; a failed read-back its bare text.
Result<bool> set_login_item(platform::AutostartEntry& entry, bool on);

// true or false, or null when the state can't be read.
Json login_item_enabled(const platform::AutostartEntry& entry);

// login_item_set, login_item_state.
void register_login_item_commands(commands::CommandRegistry& registry);

}  // namespace qv::login_item
