#include "config.h"

#include <charconv>
#include <stdexcept>

#ifndef QV_UPDATE_HOST
#define QV_UPDATE_HOST "https://updates.quorvane.app"
#endif
// The public half of the build's update-signing key, as a base64 minisign public-key file. The
// private half never enters the repository; a release build passes its own with QV_UPDATE_PUBKEY.
#ifndef QV_UPDATE_PUBKEY
#define QV_UPDATE_PUBKEY                                                                          \
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNzMzNTBENTkzMTc1NUU4QQpSV1NLWG5VeFdRMDFj" \
  "MmhOMHZScEhBVUdCYVBpMVBIenUyd2ZFdjN4WElqSHlVUWxMdjlPdmVNZQo="
#endif

namespace qv::config {

std::string update_feed_url() { return std::string(QV_UPDATE_HOST) + std::string(kUpdateFeedPath); }

std::string_view update_public_key() { return QV_UPDATE_PUBKEY; }

SemVer parse_version(std::string_view text) {
  SemVer version;
  int* parts[3] = {&version.major, &version.minor, &version.patch};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    auto [next, error] = std::from_chars(at, end, *parts[i]);
    if (error != std::errc() || next == at || (i < 2 && (next == end || *next != '.'))) {
      throw std::invalid_argument("invalid version: " + std::string(text));
    }
    at = i < 2 ? next + 1 : next;
  }
  if (at != end) throw std::invalid_argument("invalid version: " + std::string(text));
  return version;
}

const std::vector<std::pair<std::string, std::string>>& policy_directives() {
  static const std::vector<std::pair<std::string, std::string>> kDirectives{
      {"default-src", "'self'"},
      {"script-src", "'self'"},
      {"style-src", "'self' 'unsafe-inline'"},
      {"connect-src",
       "'self' ipc: http://ipc.localhost https: wss: http://localhost:* ws://localhost:* "
       "http://127.0.0.1:* ws://127.0.0.1:*"},
      {"img-src", "'self' data: blob: https: http:"},
      {"media-src", "'self' blob: https: http:"},
      {"frame-src", "https: http://localhost:* http://127.0.0.1:*"},
      // PDF parsing runs in a worker started from a blob: copy of its code: a worker started from
      // the program's own scheme never answers.
      {"worker-src", "'self' blob:"},
  };
  return kDirectives;
}

namespace {

void add_sources(std::vector<std::pair<std::string, std::string>>& directives, const std::string& name,
                 const std::vector<std::string>& sources) {
  if (sources.empty()) return;
  auto it = directives.begin();
  while (it != directives.end() && it->first != name) ++it;
  if (it == directives.end()) {
    directives.emplace_back(name, "'self'");
    it = directives.end() - 1;
  }
  // 'self' must stay allowed once hashes narrow the directive.
  if ((" " + it->second + " ").find(" 'self' ") == std::string::npos) it->second = "'self' " + it->second;
  for (const std::string& source : sources) it->second += " " + source;
}

}  // namespace

std::string page_policy(const std::vector<assets::PolicyHash>& hashes) {
  auto directives = policy_directives();
  std::vector<std::string> scripts;
  std::vector<std::string> styles;
  for (const auto& hash : hashes) {
    (hash.kind == assets::PolicyHash::Kind::Script ? scripts : styles).emplace_back(hash.source);
  }
  add_sources(directives, "script-src", scripts);
  add_sources(directives, "style-src", styles);
  std::string text;
  for (const auto& [name, sources] : directives) {
    if (!text.empty()) text += "; ";
    text += name + " " + sources;
  }
  return text;
}

}  // namespace qv::config
