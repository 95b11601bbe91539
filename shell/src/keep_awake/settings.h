// Keep-awake settings: their JSON form, the file "keep-awake.json", clock times and the state record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "keep_awake/keep_awake_state.h"
#include "app/result.h"

namespace qv::keep_awake {

// "HH:MM" (blanks around it allowed, one "+" per number allowed) -> minute of the day.
std::optional<int> parse_clock_time(std::string_view text);

// JSON form, keys in the file's order.
Json settings_to_json(const Settings& settings);
// Decodes settings; unknown keys are ignored, missing optional keys take their defaults.
// Fails (with a developer-facing reason) on a missing required key or a wrongly typed value.
Result<Settings> settings_from_json(const Json& value);

// For the command decoder: throws std::invalid_argument with the reason.
void from_json(const Json& value, Settings& settings);

// The file's exact text: indented by two spaces, no trailing newline.
std::string encode_settings_file(const Settings& settings);

// `dataDir`/keep-awake.json, or none without a data folder.
std::optional<std::filesystem::path> keep_awake_settings_path();
// Writes the file atomically. Succeeds without writing when `path` is none.
Result<> save_keep_awake_settings(const Settings& settings,
                                  const std::optional<std::filesystem::path>& path);
// The stored settings, or none when the file is missing, unreadable or invalid.
std::optional<Settings> load_keep_awake_settings(const std::optional<std::filesystem::path>& path);

// The first schedule that cannot be accepted, as the user's sentence; none when all are fine.
std::optional<std::string> check_schedules(const Settings& settings);

// The state record, built from the shared state (its locks taken one after another).
KeepAwakeState keep_awake_state(KeepAwake& state);
Json state_to_json(const KeepAwakeState& state);
inline Json keep_awake_state_json(KeepAwake& state) { return state_to_json(keep_awake_state(state)); }

}  // namespace qv::keep_awake
