/*
 * Connects two page commands to a single autostart entry for the running program. Both commands
 * reach it through login_item, which builds it on first use; setting changes the entry and then
 * reads it back, so the page is told the state found and not the one it asked for.
 */
#include "app/login_item.h"

#include <QCoreApplication>

#include "config.h"
#include "app/commands.h"
#include "platform/folders.h"

namespace qv::login_item {

platform::AutostartEntry& login_item() {
  static platform::AutostartEntry entry = [] {
    std::string program = platform::executable_path().value_or(std::string());
    // Fallback for when the platform can't name the executable; Qt needs its application object
    // for this, so the first call must come after that is constructed.
    if (program.empty()) program = QCoreApplication::applicationFilePath().toStdString();
    return platform::AutostartEntry(platform::autostart_dir(), "quorvane.desktop", std::string(config::kProductName),
                                    program, {"--at-login"});
  }();
  return entry;
}

Result<bool> set_login_item(platform::AutostartEntry& entry, bool on) {
  Result<> changed = on ? entry.enable() : entry.disable();
  // Returning here skips the read-back, so a failed change is never reported as a state.
  if (!changed) return Error{"Couldn't change opening at login: " + changed.error()};
  return entry.is_enabled();
}

Json login_item_enabled(const platform::AutostartEntry& entry) {
  Result<bool> state = entry.is_enabled();
  // An unreadable state becomes null rather than false, so the page can tell "unknown" from "off".
  if (!state) return nullptr;
  return *state;
}

void register_login_item_commands(commands::CommandRegistry& registry) {
  registry.add_sync("login_item_set", [](commands::Invocation& call) -> commands::Reply {
    const bool on = call.arg<bool>("on");
    Result<bool> state = set_login_item(login_item(), on);
    if (!state) return Error{state.error()};
    return Json(*state);
  });
  registry.add_sync("login_item_state",
                    [](commands::Invocation&) -> commands::Reply { return login_item_enabled(login_item()); });
}

}  // namespace qv::login_item
