// The version that ran at the previous start, kept in "last-version" in the app's data folder, so
// that start-up can tell an update was installed since.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qv::updates {

// Compares the recorded version with `version` and records `version`. Answers true only when the
// file held a different version. No failure is reported: an unknown folder answers false and
// touches nothing; an unreadable file counts as missing.
bool check_last_version(const std::optional<std::string>& data_folder, std::string_view version);

// The same for this program: its data folder and its version.
bool check_last_version();

// How the record is written; a stand-in can fail it in tests. Answers whether it was written.
using RecordWriter = std::function<bool(const std::string& path, std::string_view text)>;
bool check_last_version(const std::optional<std::string>& data_folder, std::string_view version,
                        const RecordWriter& write);

}  // namespace qv::updates
