/*
 * Decides whether the computer should be kept awake and starts or ends the hold to match. Each
 * evaluation drops an expired one-off, copies the settings, picks a reason, applies the battery
 * rule, aligns the hold and records the result; listeners hear of it when it differs from the
 * last. Evaluations come from setting changes, from the start and from a detached clock thread
 * that refers weakly to the shared state. Releasing sets a flag that evaluations check again under
 * the hold lock before they touch the hold.
 */
#include "keep_awake/engine.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <iostream>
#include <pthread.h>
#include <thread>

#include "keep_awake/hold.h"
#include "keep_awake/settings.h"

namespace qv::keep_awake {
namespace {

bool has_day(const Schedule& schedule, int weekday) {
  return std::find(schedule.days.begin(), schedule.days.end(), weekday) != schedule.days.end();
}

// Returns the first reason that applies, or null when nothing asks for a hold. A one-off comes
// before schedules, schedules count in list order, and working agents come last. Without a local
// time the schedules are skipped, but the other two reasons still work.
Json choose_reason(const Settings& settings, const std::optional<LocalTime>& local, std::uint64_t working) {
  if (settings.once) {
    Json reason = Json::object();
    reason["kind"] = "once";
    reason["until"] = settings.once->until ? Json(*settings.once->until) : Json(nullptr);
    return reason;
  }
  if (local) {
    for (const auto& schedule : settings.schedules) {
      if (!schedule.enabled || !schedule_applies(schedule, *local)) continue;
      Json reason = Json::object();
      reason["kind"] = "schedule";
      reason["id"] = schedule.id;
      reason["name"] = schedule.name;
      reason["end"] = schedule.end;
      return reason;
    }
  }
  if (settings.whileAgents && working > 0) {
    Json reason = Json::object();
    reason["kind"] = "agents";
    reason["working"] = working;
    return reason;
  }
  return nullptr;
}

// Brings the hold in line with what is wanted. Runs under the hold lock.
void align_hold(KeepAwake& state, bool wanted, bool keepDisplay) {
  auto clear_error = [&] {
    std::lock_guard lock(state.errorLock);
    state.error.reset();
  };
  if (state.hold && !wanted) {
    state.hold.reset();
    clear_error();
    return;
  }
  // A running hold of the right kind is kept, so repeated evaluations don't withdraw and request
  // it again.
  if (state.hold && state.hold->keepDisplay() == keepDisplay) return;
  // There is no hold here and none is wanted, so an error left by an earlier refusal no longer
  // matters.
  if (!wanted) {
    clear_error();
    return;
  }
  state.hold.reset();  // a hold with the other display choice ends before the new one starts
  auto started = KeepAwakeHold::start(keepDisplay, state.env->request_power);
  if (started) {
    state.hold = std::move(*started);
    clear_error();
  } else {
    std::cerr << "Quorvane: couldn't keep the computer awake: " << started.error() << std::endl;
    std::lock_guard lock(state.errorLock);
    // The hold stays null after a refusal, so the next evaluation that wants one asks again.
    state.error = kHoldRefused;
  }
}

constexpr auto kClockInterval = std::chrono::seconds(30);

// The 30-second clock; stopped when the shared state goes away.
struct Clock {
  // Guards `stopped`, so that a stop can't slip between the thread's check and its wait.
  std::mutex mutex;
  std::condition_variable stop;
  bool stopped = false;
};

}  // namespace

std::int64_t system_now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::optional<LocalTime> system_local_time(std::int64_t epochMs) {
  // Division truncates towards zero, so times before 1970 need one second less: -1 ms gives 0,
  // corrected to -1.
  std::time_t seconds = static_cast<std::time_t>(epochMs / 1000 - (epochMs % 1000 < 0 ? 1 : 0));
  std::tm tm{};
  if (!localtime_r(&seconds, &tm)) return std::nullopt;
  // `tm_wday` starts at Sunday = 0; the shift makes Monday 0 and Sunday (0 + 6) % 7 = 6.
  return LocalTime{(tm.tm_wday + 6) % 7, tm.tm_hour * 60 + tm.tm_min};
}

std::shared_ptr<Environment> system_environment() {
  auto env = std::make_shared<Environment>();
  env->now_ms = system_now_ms;
  env->local_time = system_local_time;
  env->power_source = platform::read_power_source;
  env->request_power = platform::request_power;
  env->settings_path = keep_awake_settings_path;
  return env;
}

// The start is inclusive and the end exclusive, and equal times cover the whole of a listed day. A
// range past midnight belongs to the day it starts on: with Monday 22:00 to 06:00, Tuesday 05:00
// is minute 300, below 360, and yesterday is (1 + 6) % 7 = 0, so it applies.
bool schedule_applies(const Schedule& schedule, const LocalTime& now) {
  auto start = parse_clock_time(schedule.start);
  auto end = parse_clock_time(schedule.end);
  if (!start || !end) return false;
  const bool today = has_day(schedule, now.weekday);
  const bool yesterday = has_day(schedule, (now.weekday + 6) % 7);
  const int t = now.minute;
  if (*start == *end) return today;
  if (*start < *end) return today && *start <= t && t < *end;
  return (today && t >= *start) || (yesterday && t < *end);
}

void evaluate_keep_awake(KeepAwake& state) {
  bool changed = false;
  std::shared_ptr<Environment> env = state.env;
  if (state.released) return;
  {
    std::lock_guard evaluating(state.evaluationLock);
    const std::int64_t now = env->now_ms();
    const auto local = env->local_time(now);

    Settings settings;
    {
      std::lock_guard lock(state.settingsLock);
      auto& once = state.settings.once;
      // The one-off ends at the very millisecond of `until`, before a reason is chosen, so this
      // evaluation no longer counts it.
      if (once && once->until && now >= *once->until) {
        once.reset();
        // A failed write leaves the one-off cleared here; the next save brings the file in line.
        (void)save_keep_awake_settings(state.settings, env->settings_path());
      }
      settings = state.settings;
    }

    const auto power = env->power_source();
    const Json reason = choose_reason(settings, local, state.workingHere.load());
    // An unknown power source doesn't hold back; only a reported battery does.
    const bool heldBack =
        !reason.is_null() && settings.onlyOnPower && power == platform::PowerSource::Battery;
    const bool wanted = !reason.is_null() && !heldBack;

    {
      std::lock_guard lock(state.holdLock);
      // Checked again under the lock, since a release may have come after the first check. Without
      // this, a hold could start after the release had already dropped the old one.
      if (state.released) return;
      align_hold(state, wanted, settings.keepDisplay);
    }
    bool active;
    {
      std::lock_guard lock(state.holdLock);
      // Read back from the hold rather than taken from `wanted`, because the request may have been
      // refused.
      active = state.hold != nullptr;
    }

    Json engine = Json::object();
    engine["active"] = active;
    engine["reason"] = reason;
    engine["heldBackByBattery"] = heldBack;
    engine["onBattery"] = power == platform::PowerSource::Unknown
                              ? Json(nullptr)
                              : Json(power == platform::PowerSource::Battery);
    {
      std::lock_guard lock(state.lastLock);
      // `last` is null before the first evaluation, so that one counts as a change.
      changed = state.last != engine;
      state.last = std::move(engine);
    }
  }
  // Listeners build the state record from the shared state, so whichever evaluation reports
  // last reports the newest result.
  if (changed && env->on_state_changed) env->on_state_changed();
}

void start_keep_awake(const std::shared_ptr<KeepAwake>& state) {
  // When nothing usable is stored, the settings already in the state stay in force.
  if (auto stored = load_keep_awake_settings(state->env->settings_path())) {
    std::lock_guard lock(state->settingsLock);
    state->settings = std::move(*stored);
  }
  evaluate_keep_awake(*state);

  // The clock holds the state weakly, so it never keeps it alive and stops once it is gone.
  auto clock = std::make_shared<Clock>();
  std::weak_ptr<KeepAwake> weak = state;
  try {
    std::thread([clock, weak] {
      pthread_setname_np(pthread_self(), "keep-awake-clock");
      for (;;) {
        {
          // The lock ends with this block, before the evaluation. If the thread then drops the
          // last reference to the state, the destructor's `stopClock` can take the same mutex
          // without deadlock.
          std::unique_lock lock(clock->mutex);
          if (clock->stop.wait_for(lock, kClockInterval, [&] { return clock->stopped; })) return;
        }
        auto state = weak.lock();
        if (!state) return;
        evaluate_keep_awake(*state);
      }
    }).detach();
  } catch (const std::system_error&) {
    return;  // evaluations then come only from changes
  }
  // The callback shares ownership of the clock, not of the state, so storing it inside the state
  // makes no reference cycle.
  state->stopClock = [clock] {
    std::lock_guard lock(clock->mutex);
    clock->stopped = true;
    clock->stop.notify_all();
  };
}

void release_keep_awake(KeepAwake& state) {
  // The program is ending: later evaluations (the clock, a menu thread) must not start a new hold.
  state.released = true;
  // Taken after the flag is set: an evaluation already holding this lock finishes first and its
  // hold is dropped here, while a later one sees the flag.
  std::lock_guard lock(state.holdLock);
  state.hold.reset();
}

}  // namespace qv::keep_awake
