// The whole command table: each module adds one line here calling its own registration.
#include "lib/commands.h"

namespace qv::commands {

void register_all_commands(CommandRegistry& registry) {
  register_host_commands(registry);
}

}  // namespace qv::commands
