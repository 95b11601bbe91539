// The whole command table: each module adds one line here calling its own registration.
#include "app/commands.h"
#include "downloads/downloads.h"
#include "huddle_window/huddle_window.h"
#include "app/app_icon.h"
#include "app/login_item.h"
#include "keep_awake/commands.h"
#include "speech/speech_commands.h"
#include "tray/tray.h"
#include "updates/update_commands.h"
#include "wsl_computer/wsl_computer.h"

namespace qv::commands {

// Order decides who wins when a name is registered twice, because a later add replaces the earlier
// entry. Host commands go first, so a module that registers the same name takes over from the
// host's answer. A module left out here has its commands answered as not found.
void register_all_commands(CommandRegistry& registry) {
  register_host_commands(registry);
  huddle::register_huddle_commands(registry);
  app_icon::register_app_icon_commands(registry);
  login_item::register_login_item_commands(registry);
  downloads::register_download_commands(registry);
  keep_awake::register_keep_awake_commands(registry);
  tray::register_tray_commands(registry);
  speech::register_speech_commands(registry);
  updates::register_update_commands(registry);
  wsl::register_agent_computer_commands(registry);
}

}  // namespace qv::commands
