/*
 * Judges from the service-owner value, the executable path and the identifier whether this copy
 * counts as installed, and keeps the answer in one atomic for the whole process. The first store
 * wins; until then installed_copy answers false, while installed_copy_if_decided can tell
 * "undecided" from "no".
 */
#include "app/installed_copy.h"

#include <atomic>
#include <vector>

namespace qv::startup {

namespace {

// -1: not decided yet, 0: not installed, 1: installed.
std::atomic<int> stored{-1};

// The parts are views into `path`, so the caller's string must outlive them. Repeated separators
// add no empty parts.
std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      // A leading separator (the root) is its own component; it never matches a name.
      if (i == 0) parts.push_back(path.substr(0, 1));
      else if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

bool is_build_profile(std::string_view name) { return name == "release" || name == "debug"; }

}  // namespace

bool decide_installed_copy(const std::optional<std::string>& service_owner, const std::optional<std::string>& exe_path,
                           std::string_view identifier) {
  // Just the exact value "1" decides here, even with an unknown path; "0" or an empty value falls
  // through to the checks below.
  if (service_owner && *service_owner == "1") return true;
  if (!exe_path) return false;
  if (identifier != "app.quorvane.desktop") return false;
  const auto parts = path_components(*exe_path);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] != "target") continue;
    // Catches /src/target/debug/app; the next line catches a build for a named target, such as
    // target/x86_64-unknown-linux-gnu/release/app.
    if (i + 1 < parts.size() && is_build_profile(parts[i + 1])) return false;
    if (i + 2 < parts.size() && is_build_profile(parts[i + 2])) return false;
  }
  return true;
}

bool store_installed_copy(bool installed) {
  int expected = -1;
  // The exchange succeeds only from -1, so a later call with another answer changes nothing and
  // gets the first one back.
  stored.compare_exchange_strong(expected, installed ? 1 : 0);
  return stored.load() == 1;
}

bool installed_copy() { return stored.load() == 1; }

std::optional<bool> installed_copy_if_decided() {
  const int value = stored.load();
  if (value < 0) return std::nullopt;
  return value == 1;
}

}  // namespace qv::startup
