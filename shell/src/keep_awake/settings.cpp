/*
 * Converts keep-awake settings to and from JSON, stores them in a file and assembles the state
 * record that pages read. Decoding checks types and fills absent optional fields with defaults,
 * while `check_schedules` separately applies the stricter rules for times and days. Loading turns
 * any failure into no settings, whereas saving reports the cause. The state record combines the
 * live settings and error with the result of the last evaluation, each copied under its own lock.
 */
#include "keep_awake/settings.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include "platform/folders.h"

namespace qv::keep_awake {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// An unsigned decimal of at most 16 bits, with one optional leading "+".
std::optional<int> parse_u16(std::string_view text) {
  // One sign is dropped: "+7" gives 7, while "+" alone and "++7" are refused.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Tested after each digit, so the value stays at most 65535 * 10 + 9 and a long run of digits
    // can't overflow the int.
    if (value > 0xFFFF) return std::nullopt;
  }
  return value;
}

Result<> fail(const std::string& why) { return Result<>::fail(why); }

// Null means no one-off, while an empty object means one without an end. The outer result carries
// the error, so "none" and "malformed" stay distinct.
Result<std::optional<Once>> once_from_json(const Json& value) {
  if (value.is_null()) return std::optional<Once>{};
  if (!value.is_object()) return Error{"\"once\" must be an object or null"};
  Once once;
  if (auto it = value.find("until"); it != value.end() && !it->is_null()) {
    // JSON integers may be unsigned and exceed the signed range; those are refused instead of
    // turning negative in the conversion.
    if (it->is_number_integer() && !(it->is_number_unsigned() && it->get<std::uint64_t>() > INT64_MAX)) {
      once.until = it->get<std::int64_t>();
    } else {
      return Error{"\"until\" must be an integer or null"};
    }
  }
  return std::optional<Once>{once};
}

Result<std::string> required_string(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return Error{std::string("missing field `") + key + "`"};
  if (!it->is_string()) return Error{std::string("\"") + key + "\" must be a string"};
  return it->get<std::string>();
}

// `id`, `days`, `start` and `end` are required; `name` and `enabled` may be absent. Times are kept
// as text and not parsed here, so a schedule with an unreadable time still decodes and simply
// doesn't apply.
Result<Schedule> schedule_from_json(const Json& value) {
  if (!value.is_object()) return Error{"a schedule must be an object"};
  Schedule schedule;
  auto id = required_string(value, "id");
  if (!id) return Error{id.error()};
  schedule.id = *id;
  if (auto it = value.find("name"); it != value.end()) {
    if (!it->is_string()) return Error{"\"name\" must be a string"};
    schedule.name = it->get<std::string>();
  }
  auto days = value.find("days");
  if (days == value.end()) return Error{"missing field `days`"};
  if (!days->is_array()) return Error{"\"days\" must be a list"};
  for (const auto& day : *days) {
    // The range is checked before narrowing to a byte, so 256 is refused rather than stored as 0.
    // Days 7 to 255 decode, but match no weekday.
    if (!day.is_number_integer() || day.get<std::int64_t>() < 0 || day.get<std::int64_t>() > 255 ||
        (day.is_number_unsigned() && day.get<std::uint64_t>() > 255)) {
      return Error{"a day must be an integer from 0 to 255"};
    }
    schedule.days.push_back(static_cast<std::uint8_t>(day.get<std::int64_t>()));
  }
  auto start = required_string(value, "start");
  if (!start) return Error{start.error()};
  schedule.start = *start;
  auto end = required_string(value, "end");
  if (!end) return Error{end.error()};
  schedule.end = *end;
  if (auto it = value.find("enabled"); it != value.end()) {
    if (!it->is_boolean()) return Error{"\"enabled\" must be true or false"};
    schedule.enabled = it->get<bool>();
  }
  return schedule;
}

// An absent key succeeds and leaves `out` at the value it came with, which is how the defaults
// survive. A present null is an error.
Result<> read_bool(const Json& object, const char* key, bool& out) {
  auto it = object.find(key);
  if (it == object.end()) return {};
  if (!it->is_boolean()) return fail(std::string("\"") + key + "\" must be true or false");
  out = it->get<bool>();
  return {};
}

}  // namespace

// Returns the minute of the day, 0 to 1439: " 7:05 " gives 7 * 60 + 5 = 425. Blanks are allowed
// around the whole text but not beside the colon, and "24:00" is refused.
std::optional<int> parse_clock_time(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  // The split is at the first colon, so "7:05:30" fails because "05:30" isn't a number.
  auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto hours = parse_u16(text.substr(0, colon));
  auto minutes = parse_u16(text.substr(colon + 1));
  if (!hours || !minutes || *hours >= 24 || *minutes >= 60) return std::nullopt;
  return *hours * 60 + *minutes;
}

Json settings_to_json(const Settings& settings) {
  Json out = Json::object();
  // `once` is written even when unset, as null, and an endless one-off becomes an object whose
  // `until` is null. Decoding relies on that difference.
  if (settings.once) {
    Json once = Json::object();
    once["until"] = settings.once->until ? Json(*settings.once->until) : Json(nullptr);
    out["once"] = once;
  } else {
    out["once"] = nullptr;
  }
  Json schedules = Json::array();
  for (const auto& s : settings.schedules) {
    Json days = Json::array();
    for (auto d : s.days) days.push_back(static_cast<unsigned>(d));
    Json item = Json::object();
    item["id"] = s.id;
    item["name"] = s.name;
    item["days"] = days;
    item["start"] = s.start;
    item["end"] = s.end;
    item["enabled"] = s.enabled;
    schedules.push_back(item);
  }
  out["schedules"] = schedules;
  out["whileAgents"] = settings.whileAgents;
  out["onlyOnPower"] = settings.onlyOnPower;
  out["keepDisplay"] = settings.keepDisplay;
  return out;
}

// Builds a fresh value and returns at the first error, so a caller never receives half-decoded
// settings. Absent keys take the defaults of `Settings`, not the values currently in use, and
// unknown keys are ignored.
Result<Settings> settings_from_json(const Json& value) {
  if (!value.is_object()) return Error{"the settings must be an object"};
  Settings settings;
  if (auto it = value.find("once"); it != value.end()) {
    auto once = once_from_json(*it);
    if (!once) return Error{once.error()};
    settings.once = *once;
  }
  if (auto it = value.find("schedules"); it != value.end()) {
    if (!it->is_array()) return Error{"\"schedules\" must be a list"};
    for (const auto& item : *it) {
      auto schedule = schedule_from_json(item);
      if (!schedule) return Error{schedule.error()};
      settings.schedules.push_back(std::move(*schedule));
    }
  }
  // Pairs each key with a pointer to its field, so the three flags share one reading rule.
  for (auto [key, field] : {std::pair{"whileAgents", &settings.whileAgents},
                            std::pair{"onlyOnPower", &settings.onlyOnPower},
                            std::pair{"keepDisplay", &settings.keepDisplay}}) {
    if (auto read = read_bool(value, key, *field); !read) return Error{read.error()};
  }
  return settings;
}

std::string encode_settings_file(const Settings& settings) { return settings_to_json(settings).dump(2); }

std::optional<std::filesystem::path> keep_awake_settings_path() {
  auto folder = platform::app_config_dir();
  if (!folder) return std::nullopt;
  return std::filesystem::path(*folder) / "keep-awake.json";
}

// Replaces the whole file or returns a sentence with the system's cause. The callers hold the
// settings lock, which keeps two saves in this process from sharing the temporary file.
Result<> save_keep_awake_settings(const Settings& settings,
                                  const std::optional<std::filesystem::path>& path) {
  // Without a settings folder there is nowhere to save, and that counts as success: the settings
  // then live in memory only.
  if (!path) return {};
  const std::string prefix = "Couldn't save the keep-awake settings: ";
  std::error_code ignored;
  // A failure here is ignored because opening the file below then fails too and reports the cause.
  std::filesystem::create_directories(path->parent_path(), ignored);

  // Write beside the file, then rename over it, so a crash never leaves half a file.
  std::filesystem::path temp = *path;
  // The process id keeps two running processes from writing to the same temporary file. Staying in
  // the target's folder keeps the rename within one directory.
  temp += ".tmp-" + std::to_string(::getpid());
  auto cause = [](int err) { return std::error_code(err, std::generic_category()).message(); };
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(prefix + cause(errno));
  const std::string text = encode_settings_file(settings);
  std::size_t written = 0;
  // `write` may accept only part of the text, so the loop continues from the bytes already
  // written. An interrupted call is repeated at the same offset.
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because `close` and `unlink` may overwrite `errno`.
      int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return fail(prefix + cause(err));
    }
    written += static_cast<std::size_t>(n);
  }
  // Closing can still report a write error, so it is checked before the old file is replaced.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return fail(prefix + cause(err));
  }
  if (::rename(temp.c_str(), path->c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return fail(prefix + cause(err));
  }
  return {};
}

// An absent file, broken JSON and settings of the wrong shape all give no value, so one bad field
// discards the whole file. Schedules aren't put through `check_schedules` here.
std::optional<Settings> load_keep_awake_settings(const std::optional<std::filesystem::path>& path) {
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, a syntax error yields a discarded value, tested on the next line.
  Json value = Json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  auto settings = settings_from_json(value);
  if (!settings) return std::nullopt;
  return std::move(*settings);
}

// Returns the sentence for the first schedule that breaks a rule, or nothing when all pass.
// Disabled schedules are checked as well.
std::optional<std::string> check_schedules(const Settings& settings) {
  for (const auto& s : settings.schedules) {
    if (!parse_clock_time(s.start) || !parse_clock_time(s.end)) {
      return "\"" + s.name + "\" needs a start and an end time.";
    }
    bool badDay = false;
    // Days are unsigned, so only the upper bound needs a test. An empty list gets the same
    // sentence as a day above 6.
    for (auto d : s.days) badDay = badDay || d > 6;
    if (s.days.empty() || badDay) return "\"" + s.name + "\" needs at least one day.";
  }
  return std::nullopt;
}

// The locks are taken one after another and never nested, as the shared state requires. The parts
// may therefore come from slightly different moments.
KeepAwakeState keep_awake_state(KeepAwake& state) {
  KeepAwakeState out;
  Json last;
  {
    std::lock_guard lock(state.lastLock);
    last = state.last;
  }
  {
    std::lock_guard lock(state.settingsLock);
    out.settings = state.settings;
  }
  {
    std::lock_guard lock(state.errorLock);
    out.error = state.error;
  }
  out.workingHere = state.workingHere.load();
  // Before the first evaluation `last` is null, and the record keeps its defaults: inactive, no
  // reason, power unknown.
  if (last.is_object()) {
    out.active = last.value("active", false);
    out.reason = last.value("reason", Json(nullptr));
    out.heldBackByBattery = last.value("heldBackByBattery", false);
    if (auto it = last.find("onBattery"); it != last.end() && it->is_boolean()) out.onBattery = it->get<bool>();
  }
  return out;
}

// Every key is written, with null for an unknown power source or no error, so readers needn't test
// for absent keys.
Json state_to_json(const KeepAwakeState& state) {
  Json out = Json::object();
  out["settings"] = settings_to_json(state.settings);
  out["active"] = state.active;
  out["reason"] = state.reason;
  out["heldBackByBattery"] = state.heldBackByBattery;
  out["onBattery"] = state.onBattery ? Json(*state.onBattery) : Json(nullptr);
  out["workingHere"] = state.workingHere;
  out["error"] = state.error ? Json(*state.error) : Json(nullptr);
  out["platform"] = state.platform;
  return out;
}

}  // namespace qv::keep_awake

namespace qv::keep_awake {

// The JSON library finds this conversion by argument-dependent lookup, so it must stay in the
// namespace of `Settings`. It returns nothing, so a decoding error is thrown, and the target is
// left unchanged.
void from_json(const Json& value, Settings& settings) {
  auto decoded = settings_from_json(value);
  if (!decoded) throw std::invalid_argument(decoded.error());
  settings = std::move(*decoded);
}

}  // namespace qv::keep_awake
