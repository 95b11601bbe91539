// The configuration built into the program: identity, the main window, the content policy, the
// companion programs and the update feed. Nothing here is read from disk at run time.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets.h"

namespace qv::config {

inline constexpr std::string_view kProductName = "Quorvane";
inline constexpr std::string_view kVersion = "0.6.9";
inline constexpr std::string_view kIdentifier = "app.quorvane.desktop";
inline constexpr std::string_view kDescription = "Quorvane desktop app";
inline constexpr std::string_view kPackageShortName = "quorvane";

// Pages are served from this origin; every page shares it and its device storage.
inline constexpr std::string_view kAssetScheme = "quorvane";
inline constexpr std::string_view kAssetOrigin = "quorvane://localhost";

struct WindowEntry {
  std::string_view label;
  std::string_view url;  // relative to the asset origin
  std::string_view title;
  int width;
  int height;
  int min_width;
  int min_height;
};

inline constexpr WindowEntry kMainWindow{"main", "index.html", "Quorvane", 1200, 800, 720, 480};

// Companion programs, found beside the executable by these names.
inline constexpr std::string_view kGatewayProgram = "quorvane-gateway";
inline constexpr std::string_view kSpeechEngineProgram = "whisper-cli";

// The update feed: the host is chosen when the program is built (QV_UPDATE_HOST), the path is fixed.
inline constexpr std::string_view kUpdateFeedPath = "/quorvane/desktop/latest.json";
std::string update_feed_url();
// The base64 minisign public-key file the build's updates are signed with (QV_UPDATE_PUBKEY).
std::string_view update_public_key();

struct SemVer {
  int major = 0, minor = 0, patch = 0;
};
SemVer parse_version(std::string_view text);  // throws std::invalid_argument on a malformed version

// The configured directives of the content policy, each with its space-separated sources.
const std::vector<std::pair<std::string, std::string>>& policy_directives();

// The policy text of one served page: the configured directives with the table's script hashes
// (and the page's own) added to "script-src" and "style-src".
std::string page_policy(const std::vector<assets::PolicyHash>& hashes);

}  // namespace qv::config
