/*
 * Connects the pages' four update commands to the updater. Each handler builds its inputs from the
 * environment, the build configuration and the shared Pending state. The check and the install run
 * their slow work through run_blocking. They meet only in Pending: the check leaves the update
 * there and the install picks it up.
 */
#include "updates/update_commands.h"

#include "config.h"
#include "updates/pending.h"
#include "updates/release.h"
#include "updates/updater.h"
#include "window/app.h"

namespace qv::updates {
namespace {

// Handing out a plain reference works because the App keeps its own shared pointer to the Pending
// and has no method that drops a registered state.
Pending& pending_of(window::App& app) {
  auto pending = app.state<Pending>();
  if (!pending) throw commands::CommandError("The updater isn't ready yet. Try again in a moment.");
  return *pending;
}

CheckSettings check_settings() {
  return {UpdateEnvironment::from_process(), config::update_feed_url(), std::string(config::update_public_key()),
          std::string(config::kVersion)};
}

}  // namespace

bool development_build() {
#ifdef NDEBUG
  return false;
#else
  return true;
#endif
}

void register_update_commands(commands::CommandRegistry& registry) {
  registry.add_sync("update_setup", [](commands::Invocation&) -> commands::Reply {
    return update_setup_json(UpdateEnvironment::from_process(), config::update_feed_url(), config::kVersion,
                             development_build());
  });

  registry.add_async("update_check", [](commands::Invocation& call) -> commands::Reply {
    Pending& pending = pending_of(call.app);
    // The blocking work captures these locals by reference, so it has to be over before this
    // handler returns.
    CheckSettings settings = check_settings();
    return commands::run_blocking([&] { return check_for_update(settings, pending); });
  });

  registry.add_async("update_install", [](commands::Invocation& call) -> commands::Reply {
    auto channel = call.channel("onProgress");
    Pending& pending = pending_of(call.app);
    window::App& app = call.app;
    InstallHooks hooks;
    hooks.exit_program = [&app] { app.exit(0); };
    auto result = commands::run_blocking([&] {
      return install_update(pending, config::update_public_key(),
                            [&](const Json& message) { channel->send(message); }, hooks);
    });
    // Only the error text is passed on; the null that marks success is dropped and the page gets
    // no value.
    if (!result) return Error{result.error()};
    return commands::Reply::none();  // the installer has taken over and the program is ending
  });

  // Starts the program again; the page gets no answer.
  registry.add_sync("update_restart", [](commands::Invocation& call) -> commands::Reply {
    call.app.restart();
    return commands::Reply::none();
  });
}

}  // namespace qv::updates
