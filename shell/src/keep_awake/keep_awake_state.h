// Keep-awake: the settings the user edits, the state record the pages read, and the shared state
// that the engine, the commands, the tray and the exit hook use together.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/result.h"

namespace qv::keep_awake {

// A one-off request; `until` is its end in epoch milliseconds, none = until turned off.
struct Once {
  std::optional<std::int64_t> until;
  bool operator==(const Once&) const = default;
};

// One weekly schedule. Days are 0 = Monday .. 6 = Sunday; times are "HH:MM" kept as given.
struct Schedule {
  std::string id;
  std::string name;
  std::vector<std::uint8_t> days;
  std::string start;
  std::string end;
  bool enabled = true;
  bool operator==(const Schedule&) const = default;
};

// The settings as stored in "keep-awake.json" and as `keep_awake_set` takes them.
struct Settings {
  std::optional<Once> once;
  std::vector<Schedule> schedules;
  bool whileAgents = false;
  bool onlyOnPower = true;
  bool keepDisplay = false;
  bool operator==(const Settings&) const = default;
};

// The record every keep-awake command answers and "keep-awake:state" carries.
struct KeepAwakeState {
  Settings settings;
  bool active = false;
  Json reason;                        // KeepAwakeReason object or null
  bool heldBackByBattery = false;
  std::optional<bool> onBattery;      // none = unknown
  std::uint64_t workingHere = 0;
  std::optional<std::string> error;
  std::string platform = "linux";
};

class KeepAwakeHold;    // a running hold (hold.h)
struct Environment;     // clock, power source, power request and listeners (engine.h)

// The shared keep-awake state. Each part has its own lock; never hold two of `settings`, `hold`
// and `last` at once. `error` may be taken while `hold` is held, never the other way round.
class KeepAwake {
 public:
  KeepAwake();
  ~KeepAwake();
  KeepAwake(const KeepAwake&) = delete;
  KeepAwake& operator=(const KeepAwake&) = delete;

  std::mutex settingsLock;
  Settings settings;

  std::mutex holdLock;
  std::unique_ptr<KeepAwakeHold> hold;

  std::mutex errorLock;
  std::optional<std::string> error;

  std::mutex lastLock;
  Json last;                          // engine state; null until the first evaluation

  std::atomic<std::uint64_t> workingHere{0};

  // Set by the exit hook's release; no hold starts after it.
  std::atomic<bool> released{false};

  // Evaluations run one at a time, so one that read older settings cannot undo a newer hold.
  std::mutex evaluationLock;

  // What the engine reads and whom it tells; the real platform unless a test replaces it.
  std::shared_ptr<Environment> env;

  // Stops the clock thread; set by `start_keep_awake`, run when the state goes away.
  std::function<void()> stopClock;
};

}  // namespace qv::keep_awake
