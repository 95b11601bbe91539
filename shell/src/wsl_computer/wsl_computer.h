#pragma once
// What start-up, the exit hook and the command table use of the agent-computer module.

namespace qv::window {
class App;
}
namespace qv::commands {
class CommandRegistry;
}

namespace qv::wsl {

// Start-up, after keep-awake has started: holds every distribution listed in "wsl-keepalive.json".
// Failures are silent.
void restore_holds(window::App& app);

// Exit hook, last step: stops every keep-alive child; the file stays, so the same holds come back at
// the next start. Does nothing when Holds isn't registered.
void release_all_holds(window::App& app);

// `wsl_run_script` and `wsl_keepalive`.
void register_wsl_commands(commands::CommandRegistry& registry);

// Every command of the module: the gateway commands, `open_in_claude_code` and the WSL commands.
void register_agent_computer_commands(commands::CommandRegistry& registry);

}  // namespace qv::wsl
