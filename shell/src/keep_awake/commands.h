// The keep-awake operations behind the pages' commands and the tray menu.
#pragma once

#include <cstdint>
#include <optional>

#include "keep_awake/keep_awake_state.h"
#include "app/result.h"

namespace qv::commands {
class CommandRegistry;
}

namespace qv::keep_awake {

enum class OnceMode { UntilTurnedOff, Until, Clear };

// Sets or clears the one-off, saves, evaluates and answers the state record. A failed save answers
// its sentence; the change then stays in memory and waits for the next evaluation.
Result<Json> set_keep_awake_once(KeepAwake& state, OnceMode mode, std::optional<std::int64_t> until = {});

// Checks the schedules, replaces the settings, saves, evaluates and answers the state record.
Result<Json> set_keep_awake_settings(KeepAwake& state, Settings settings);

// keep_awake_state, keep_awake_set, keep_awake_once.
void register_keep_awake_commands(commands::CommandRegistry& registry);

}  // namespace qv::keep_awake
