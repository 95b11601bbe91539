/*
 * Words the keep-awake state for the tray and finds when the local clock next shows a given time.
 * Both rest on the C library's time zone rules: localtime_r turns an instant into a date and
 * clock, mktime turns a date and clock back into an instant. Instants are milliseconds since the
 * epoch and times of day are minutes after midnight. A value that can't be converted gives none,
 * or a plainer sentence in the status line.
 */
#include "keep_awake/tray_helpers.h"

#include <cstdio>
#include <ctime>

#include "keep_awake/settings.h"

namespace qv::keep_awake {
namespace {

std::optional<std::tm> local_tm(std::int64_t epochMs) {
  // Rounds down, where plain division rounds towards zero: -1 ms belongs to second -1, not 0,
  // while -1000 ms has no remainder and stays at -1.
  std::int64_t seconds = epochMs / 1000 - ((epochMs % 1000) < 0 ? 1 : 0);
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return std::nullopt;
  return tm;
}

// The instant at which the local clock shows minute `minute` on the date `days` after `base`'s
// date, or none when no such instant exists (skipped by a clock change).
std::optional<std::int64_t> instant_on(const std::tm& base, int days, int minute) {
  // The target date, normalised through noon, which no clock change touches.
  std::tm noon{};
  noon.tm_year = base.tm_year;
  noon.tm_mon = base.tm_mon;
  // May run past the month's end: mktime turns January 32 into February 1 and writes that back
  // into `noon`, which the loop below reads.
  noon.tm_mday = base.tm_mday + days;
  noon.tm_hour = 12;
  noon.tm_isdst = -1;
  if (std::mktime(&noon) == static_cast<std::time_t>(-1)) return std::nullopt;

  std::optional<std::int64_t> earliest;
  // Try the time both as standard and as daylight time; keep readings that really show it.
  for (int dst : {0, 1}) {
    std::tm wanted{};
    wanted.tm_year = noon.tm_year;
    wanted.tm_mon = noon.tm_mon;
    wanted.tm_mday = noon.tm_mday;
    wanted.tm_hour = minute / 60;
    wanted.tm_min = minute % 60;
    wanted.tm_isdst = dst;
    // mktime moves a time the clock skips: where clocks jump from 2:00 to 3:00, minute 150 comes
    // back as 1:30 or 3:30, and the comparison below drops it.
    std::time_t t = std::mktime(&wanted);
    if (t == static_cast<std::time_t>(-1)) continue;
    std::tm shown{};
    if (!localtime_r(&t, &shown)) continue;
    if (shown.tm_year != noon.tm_year || shown.tm_mon != noon.tm_mon || shown.tm_mday != noon.tm_mday ||
        shown.tm_hour != minute / 60 || shown.tm_min != minute % 60) {
      continue;
    }
    std::int64_t ms = static_cast<std::int64_t>(t) * 1000;
    // When the clock is set back and shows 1:30 twice, both passes can give a valid instant; the
    // smaller wins, whichever pass found it.
    if (!earliest || ms < *earliest) earliest = ms;
  }
  return earliest;
}

}  // namespace

std::string clock_words(int minuteOfDay) {
  const int hour = minuteOfDay / 60 % 24;
  char text[16];
  // Hours 0 and 12 are both written as 12: minute 0 gives "12:00 AM", minute 750 gives "12:30 PM".
  std::snprintf(text, sizeof text, "%d:%02d %s", hour % 12 == 0 ? 12 : hour % 12, minuteOfDay % 60, hour < 12 ? "AM" : "PM");
  return std::string(text);
}

std::optional<std::string> local_clock_text(std::int64_t epochMs) {
  auto tm = local_tm(epochMs);
  if (!tm) return std::nullopt;
  return clock_words(tm->tm_hour * 60 + tm->tm_min);
}

std::string keep_awake_status_text(const KeepAwakeState& state) {
  // Tested first, so waiting for power wins over a reason that is still recorded.
  if (state.heldBackByBattery) return "Keep awake: waiting for power";
  if (state.active && state.reason.is_object()) {
    const std::string kind = state.reason.value("kind", "");
    if (kind == "schedule") {
      std::string name = state.reason.value("name", "");
      if (name.empty()) name = "schedule";
      const std::string end = state.reason.value("end", "");
      const auto minute = parse_clock_time(end);
      // An end that doesn't parse is shown as stored.
      return "Awake · " + name + " until " + (minute ? clock_words(*minute) : end);
    }
    if (kind == "agents") return "Awake while agents work";
    if (kind == "once") {
      const Json& until = state.reason["until"];
      if (until.is_number_integer()) {
        if (auto clock = local_clock_text(until.get<std::int64_t>())) return "Awake until " + *clock;
      }
      // Also the answer when the end isn't an integer or has no local clock reading.
      return "Awake until you turn it off";
    }
  }
  return "Sleeps as usual";
}

bool keep_awake_once_set(KeepAwake& state) {
  std::lock_guard lock(state.settingsLock);
  return state.settings.once.has_value();
}

std::optional<std::int64_t> next_clock_time(std::string_view clockTime, std::int64_t nowMs) {
  auto minute = parse_clock_time(clockTime);
  if (!minute) return std::nullopt;
  auto today = local_tm(nowMs);
  if (!today) return std::nullopt;
  // Today's time may have passed and tomorrow's may be skipped by a clock change, hence the third
  // day. The instant must be strictly later: asked for 7:00 at exactly 7:00, the answer is
  // tomorrow's.
  for (int days = 0; days <= 2; ++days) {
    auto at = instant_on(*today, days, *minute);
    if (at && *at > nowMs) return at;
  }
  return std::nullopt;
}

bool same_local_date(std::int64_t aMs, std::int64_t bMs) {
  auto a = local_tm(aMs);
  auto b = local_tm(bMs);
  // The day of the year settles month and day together. An instant that can't be converted matches
  // nothing.
  return a && b && a->tm_year == b->tm_year && a->tm_yday == b->tm_yday;
}

}  // namespace qv::keep_awake
