// The keep-awake engine: decides from the settings, the clock, the power source and the agents
// working here whether to hold the computer awake, and keeps the hold in line with that.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "keep_awake/keep_awake_state.h"
#include "app/result.h"
#include "platform/power_request.h"
#include "platform/power_status.h"

namespace qv::keep_awake {

// What the settings show when a hold can't be had; the cause goes to standard error.
inline constexpr const char* kHoldRefused =
    "Couldn't keep this computer awake. Quorvane tries again in a moment.";

// The local calendar at one instant: weekday 0 = Monday .. 6 = Sunday, minute of the day.
struct LocalTime {
  int weekday = 0;
  int minute = 0;
};

// What the engine reads and whom it tells. Tests replace any part.
struct Environment {
  std::function<std::int64_t()> now_ms;                                  // epoch milliseconds
  std::function<std::optional<LocalTime>(std::int64_t)> local_time;      // in the local zone
  std::function<platform::PowerSource()> power_source;
  platform::PowerRequester request_power;
  std::function<std::optional<std::filesystem::path>()> settings_path;  // "keep-awake.json"
  // Called after an evaluation whose result differs from the last one (outside every lock).
  std::function<void()> on_state_changed;
};

// The real clock, power status, power request and data folder; no listener.
std::shared_ptr<Environment> system_environment();

std::int64_t system_now_ms();
std::optional<LocalTime> system_local_time(std::int64_t epochMs);

// Whether a schedule applies at `now` (the schedule rule). Unreadable times never apply.
bool schedule_applies(const Schedule& schedule, const LocalTime& now);

// Runs one evaluation (callable from any thread; evaluations never overlap).
void evaluate_keep_awake(KeepAwake& state);

// Loads the stored settings, evaluates once and starts the 30-second clock thread.
void start_keep_awake(const std::shared_ptr<KeepAwake>& state);

// Ends the running hold, if any, for good (the program is ending): later evaluations start none.
// Sends nothing and leaves the settings alone.
void release_keep_awake(KeepAwake& state);

}  // namespace qv::keep_awake
