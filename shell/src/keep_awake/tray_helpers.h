// What the tray shows of keep-awake: the state line, whether a one-off is set, and the next time the
// local clock shows a given time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "keep_awake/keep_awake_state.h"

namespace qv::keep_awake {

// The first, disabled line of the tray's "Keep awake" submenu.
std::string keep_awake_status_text(const KeepAwakeState& state);

// Whether a one-off is stored (with or without an end).
bool keep_awake_once_set(KeepAwake& state);

// The next instant after `nowMs` at which the local clock shows `clockTime`: today, tomorrow or the
// day after. A time skipped by a clock change does not exist that day; of two instants a clock
// change makes ambiguous, the earlier counts. None for an unreadable time.
std::optional<std::int64_t> next_clock_time(std::string_view clockTime, std::int64_t nowMs);

// Whether two instants fall on the same local date.
bool same_local_date(std::int64_t aMs, std::int64_t bMs);

// A time of day as the interface writes every clock: "8:00 AM", "12:30 PM".
std::string clock_words(int minuteOfDay);

// An instant's local clock in those words, or none when it cannot be shown as one.
std::optional<std::string> local_clock_text(std::int64_t epochMs);

}  // namespace qv::keep_awake
