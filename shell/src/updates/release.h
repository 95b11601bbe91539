// The update feed as this program reads it: the feed address and its overrides, the release
// document, version order, the release date's display form, and the sentences errors become.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/result.h"
#include "updates/pending.h"

namespace qv::updates {

// This platform's key in the release document and the values the feed address placeholders take.
inline constexpr std::string_view kTargetOs = "linux";
#if defined(__aarch64__)
inline constexpr std::string_view kTargetArch = "aarch64";
#else
inline constexpr std::string_view kTargetArch = "x86_64";
#endif
// Packages for this platform are self-contained installer programs ("run" packages).
inline constexpr std::string_view kBundleType = "run";
std::string platform_key();  // "<os>-<arch>", e.g. "linux-x86_64"

// What the environment says about updates.
struct UpdateEnvironment {
  std::optional<std::string> url;         // QUORVANE_UPDATE_URL as set (untrimmed)
  std::optional<std::string> unattended;  // QUORVANE_UPDATE_UNATTENDED as set
  static UpdateEnvironment from_process();
};

// The record `update_setup` answers.
Json update_setup_json(const UpdateEnvironment& env, std::string_view builtin_feed, std::string_view version,
                       bool development);

// The address a check uses: the override when it is set and not blank, else the built-in feed.
std::string feed_address(const UpdateEnvironment& env, std::string_view builtin_feed);

// Replaces {{current_version}}, {{target}}, {{arch}} and {{bundle_type}}, plain or percent-encoded.
std::string fill_placeholders(std::string address, std::string_view current_version);

// A semantic version (major.minor.patch, optional pre-release and build metadata).
struct Version {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::string prerelease;  // dot-separated identifiers, empty for a release
  std::string build;       // ignored when ordering
};
std::optional<Version> parse_semver(std::string_view text);
// Semantic-version precedence: negative, zero or positive.
int compare_versions(const Version& a, const Version& b);

// The release date ("pub_date", RFC 3339) in the form the pages show,
// e.g. "2025-03-04T09:00:00Z" -> "2025-03-04 9:00:00.0 +00:00:00". Nothing when it isn't a date.
std::optional<std::string> display_date(std::string_view rfc3339);

// Reads the feed's release document. Answers the update when its version is newer than `current`,
// nothing when it isn't, or an error text (lower-case fragment) when the document can't be used.
Result<std::optional<Update>> read_release(std::string_view body, std::string_view current);

// The `update_check` answer for an update.
Json update_info_json(const Update& update);

// The sentence an updater error becomes for the page; the error's own text goes to standard error.
std::string update_error_message(const std::string& error);

}  // namespace qv::updates
