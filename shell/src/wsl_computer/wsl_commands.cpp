// The WSL commands of the pages and the start-up and exit steps for the keep-alive holds.
#include "gateway/agent_session.h"
#include "app/commands.h"
#include "gateway/gateway_commands.h"
#include "window/app.h"
#include "wsl_computer/keepalive.h"
#include "wsl_computer/wsl_computer.h"
#include "wsl_computer/wsl_script_runner.h"

namespace qv::wsl {

void restore_holds(window::App& app) {
  auto holds = app.state<Holds>();
  auto file = wsl_keepalive_path();
  // Without a config folder there is no list to restore, and nothing is held.
  if (holds && file) restore_from(*holds, *file);
}

void release_all_holds(window::App& app) {
  if (auto holds = app.state<Holds>()) release_all(*holds);
}

void register_wsl_commands(commands::CommandRegistry& registry) {
  using commands::Invocation;
  using commands::Reply;

  registry.add_async("wsl_run_script", [](Invocation& call) -> Reply {
    auto run_id = call.arg<std::string>("runId");
    auto distro = call.arg<std::string>("distro");
    auto script = call.arg<std::string>("script");
    // Refuses bad arguments before any process starts.
    if (auto refusal = check_script_args(run_id, distro, script)) return Error{*refusal};
    auto shell = call.app.shell_ptr();
    // Captures by value: after a timeout, run_wsl_script can leave reader threads behind that
    // still own a copy of this sink.
    LineSink sink = [shell, run_id](const std::string& stream, const std::string& line) {
      // Every page receives each line; runId lets a page pick out its own run.
      shell->emit_all("wsl-script:line", Json{{"runId", run_id}, {"stream", stream}, {"line", line}});
    };
    Result<int> code = commands::run_blocking([&] { return run_wsl_script(distro, script, sink); });
    if (!code) return Error{code.error()};
    // A script that exits with, say, 3 is a normal reply of 3; errors are for runs that couldn't
    // start or were cut short.
    return Json(*code);
  });

  registry.add_async("wsl_keepalive", [](Invocation& call) -> Reply {
    auto distro = call.arg<std::string>("distro");
    auto action = call.arg<std::string>("action");
    auto holds = call.app.state<Holds>();
    if (!holds) return Error{"Keep-alive isn't available in this window."};
    BlockingRunner blocking = [](const std::function<Result<std::string>()>& work) {
      return commands::run_blocking(work);
    };
    // When there is no config folder the path is none, so hold and release still act on the child
    // but the name isn't remembered.
    return keepalive_action(*holds, wsl_keepalive_path(), distro, action, blocking);
  });
}

void register_agent_computer_commands(commands::CommandRegistry& registry) {
  gateway::register_gateway_commands(registry);
  sessions::register_session_commands(registry);
  register_wsl_commands(registry);
}

}  // namespace qv::wsl
