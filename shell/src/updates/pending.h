// The update found by the last check, kept until an install takes it.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace qv::updates {

// One release offered by the update feed, as the check read it.
struct Update {
  std::string version;               // the release's version
  std::string current;               // the version that is running
  std::optional<std::string> notes;  // release notes, when the feed gives them
  std::optional<std::string> date;   // release date in its display form, when the feed gives one
  std::string url;                   // where the package is downloaded from
  std::string signature;             // base64 text of the package's minisign signature file
  nlohmann::ordered_json release;    // the release document exactly as the feed answered it
};

// Shared slot for the pending update. The lock is held only while the slot is replaced or taken,
// never across network work.
class Pending {
 public:
  Pending() = default;
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;

  // Replaces the slot with the result of a check (an update, or nothing).
  void replace(std::optional<Update> update) {
    std::lock_guard lock(mutex_);
    update_ = std::move(update);
  }

  // Takes the update out, leaving the slot empty.
  std::optional<Update> take() {
    std::lock_guard lock(mutex_);
    std::optional<Update> taken = std::move(update_);
    update_.reset();
    return taken;
  }

  // A copy of what the slot holds now.
  std::optional<Update> peek() const {
    std::lock_guard lock(mutex_);
    return update_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<Update> update_;
};

}  // namespace qv::updates
