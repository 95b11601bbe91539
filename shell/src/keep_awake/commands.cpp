/*
 * Applies keep-awake changes and registers the commands that ask for them. Both setters go through
 * one helper that edits the shared settings, saves them, runs an evaluation and returns the
 * resulting state record. The registered handlers look up the shared state on each call, then read
 * the record or pass their arguments to a setter.
 */
#include "keep_awake/commands.h"

#include "keep_awake/engine.h"
#include "keep_awake/settings.h"
#include "app/commands.h"
#include "window/app.h"

namespace qv::keep_awake {
namespace {

// Replaces the settings and saves them under the settings lock; evaluates after releasing it.
template <class Change>
Result<Json> change_and_evaluate(KeepAwake& state, Change&& change) {
  {
    // One lock covers the edit and the save, so the file is written in the order the changes were
    // made. It must be released before evaluating, because the evaluation takes this non-recursive
    // lock itself.
    std::lock_guard lock(state.settingsLock);
    change(state.settings);
    auto saved = save_keep_awake_settings(state.settings, state.env->settings_path());
    if (!saved) return Error{saved.error()};
  }
  evaluate_keep_awake(state);
  return keep_awake_state_json(state);
}

std::shared_ptr<KeepAwake> keep_awake_of(const commands::Invocation& call) {
  auto state = call.app.state<KeepAwake>();
  if (!state) throw commands::CommandError("Keep-awake isn't ready yet. Try again in a moment.");
  return state;
}

}  // namespace

Result<Json> set_keep_awake_once(KeepAwake& state, OnceMode mode, std::optional<std::int64_t> until) {
  return change_and_evaluate(state, [&](Settings& settings) {
    switch (mode) {
      // An empty `Once` is a request without an end, while `Clear` removes the request altogether.
      case OnceMode::UntilTurnedOff: settings.once = Once{}; break;
      case OnceMode::Until: settings.once = Once{until}; break;
      case OnceMode::Clear: settings.once.reset(); break;
    }
  });
}

Result<Json> set_keep_awake_settings(KeepAwake& state, Settings settings) {
  // Checked before anything is touched, so a refused schedule leaves memory and file as they were.
  if (auto refused = check_schedules(settings)) return Error{*refused};
  return change_and_evaluate(state, [&](Settings& current) { current = std::move(settings); });
}

void register_keep_awake_commands(commands::CommandRegistry& registry) {
  using commands::Invocation;
  using commands::Reply;
  registry.add_sync("keep_awake_state", [](Invocation& call) -> Reply {
    return keep_awake_state_json(*keep_awake_of(call));
  });
  registry.add_sync("keep_awake_set", [](Invocation& call) -> Reply {
    auto settings = call.arg<Settings>("settings");
    return set_keep_awake_settings(*keep_awake_of(call), std::move(settings));
  });
  registry.add_sync("keep_awake_once", [](Invocation& call) -> Reply {
    auto until = call.arg<std::optional<std::int64_t>>("until");
    bool off = call.arg<std::optional<bool>>("off").value_or(false);
    // `off` wins over `until`: both together clear the one-off, `until` alone sets its end, and
    // neither means until turned off.
    OnceMode mode = off ? OnceMode::Clear : until ? OnceMode::Until : OnceMode::UntilTurnedOff;
    return set_keep_awake_once(*keep_awake_of(call), mode, until);
  });
}

}  // namespace qv::keep_awake
