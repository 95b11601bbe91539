// Fakes for the keep-awake and tray tests: a clock, a power source, a power request that records
// what was asked, and a world that wires them into a KeepAwake.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "keep_awake/engine.h"
#include "keep_awake/keep_awake_state.h"
#include "keep_awake/settings.h"

namespace qv::keep_awake::testing {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "qv-keepawake-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Sets the process's time zone for the life of the object.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (old_) ::setenv("TZ", old_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

// Epoch milliseconds of a local date and time in the current zone (standard or daylight as the
// zone has it; not for ambiguous times).
inline std::int64_t local_ms(int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm)) * 1000;
}

// Epoch milliseconds of a UTC date and time.
inline std::int64_t utc_ms(int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  return static_cast<std::int64_t>(::timegm(&tm)) * 1000;
}

// A power request that records what it was asked and when it was let go.
struct FakePower {
  std::mutex mutex;
  std::vector<bool> granted;  // keepDisplay of each granted request, in order
  int attempts = 0;
  int live = 0;
  int withdrawn = 0;
  std::optional<std::string> refuse;  // the cause given while set

  struct Request : platform::PowerRequest {
    FakePower* owner;
    explicit Request(FakePower* o) : owner(o) {}
    ~Request() override {
      std::lock_guard lock(owner->mutex);
      --owner->live;
      ++owner->withdrawn;
    }
  };

  platform::PowerRequester requester() {
    return [this](bool keepDisplay) -> Result<std::unique_ptr<platform::PowerRequest>> {
      std::lock_guard lock(mutex);
      ++attempts;
      if (refuse) return Error{*refuse};
      granted.push_back(keepDisplay);
      ++live;
      return std::unique_ptr<platform::PowerRequest>(std::make_unique<Request>(this));
    };
  }
};

// A KeepAwake over fakes. The local calendar is set directly unless `useRealZone` is on.
struct World {
  TempDir dir;
  FakePower power;
  std::atomic<std::int64_t> now{1'700'000'000'000};
  LocalTime local{2, 12 * 60};  // Wednesday noon
  bool useRealZone = false;
  std::atomic<platform::PowerSource> source{platform::PowerSource::Mains};
  std::atomic<int> changes{0};
  std::optional<fs::path> settingsPath;
  std::shared_ptr<KeepAwake> state = std::make_shared<KeepAwake>();

  World() {
    settingsPath = dir / "keep-awake.json";
    auto env = std::make_shared<Environment>();
    env->now_ms = [this] { return now.load(); };
    env->local_time = [this](std::int64_t ms) -> std::optional<LocalTime> {
      return useRealZone ? system_local_time(ms) : std::optional<LocalTime>(local);
    };
    env->power_source = [this] { return source.load(); };
    env->request_power = power.requester();
    env->settings_path = [this] { return settingsPath; };
    env->on_state_changed = [this] { ++changes; };
    state->env = env;
  }
  ~World() { release_keep_awake(*state); }

  void set_settings(Settings settings) {
    std::lock_guard lock(state->settingsLock);
    state->settings = std::move(settings);
  }
  Settings settings() {
    std::lock_guard lock(state->settingsLock);
    return state->settings;
  }
  KeepAwakeState evaluate() {
    evaluate_keep_awake(*state);
    return keep_awake_state(*state);
  }
  bool holding() {
    std::lock_guard lock(state->holdLock);
    return state->hold != nullptr;
  }
};

inline Schedule schedule(std::string id, std::string name, std::vector<std::uint8_t> days, std::string start,
                         std::string end, bool enabled = true) {
  return Schedule{std::move(id), std::move(name), std::move(days), std::move(start), std::move(end), enabled};
}

}  // namespace qv::keep_awake::testing

#include <future>

#include "app/commands.h"
#include "window/app.h"

namespace qv::keep_awake::testing {

// Calls a command the way the page bridge does and waits for its answer.
inline commands::Reply call_command(window::App& app, const commands::CommandRegistry& registry,
                                    const std::string& name, Json args = Json::object(),
                                    const std::string& window = "main") {
  auto answer = std::make_shared<std::promise<commands::Reply>>();
  auto future = answer->get_future();
  commands::invoke(app, registry,
                   commands::Call{name, window, std::move(args),
                                  [answer](commands::Reply reply) { answer->set_value(std::move(reply)); }, nullptr});
  return future.get();
}

}  // namespace qv::keep_awake::testing
