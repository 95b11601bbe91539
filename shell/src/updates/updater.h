// Checking the feed, and downloading, verifying and starting an update.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/result.h"
#include "updates/pending.h"
#include "updates/release.h"

namespace qv::updates {

// What a check needs to know.
struct CheckSettings {
  UpdateEnvironment env;
  std::string builtin_feed;
  std::string public_key;  // base64 minisign public-key file
  std::string current_version;
};

// `update_check`: the `UpdateInfo` record or null, or the sentence for the page. A newer release is
// kept in `pending`; a failed check leaves it as it was.
Result<Json> check_for_update(const CheckSettings& settings, Pending& pending);

// Sends one progress message toward the page (failures to deliver are the sender's to ignore).
using ProgressSink = std::function<void(const Json& message)>;

// What `update_install` sends on its progress channel: the download began (its size when the
// server told it), bytes downloaded so far, the download ended.
Json install_started_message(std::optional<std::int64_t> total);
Json install_progress_message(std::int64_t downloaded);
Json install_finished_message();

// How the verified installer is started and the program ended; tests put stand-ins here.
struct InstallHooks {
  std::string temp_root;  // where the private folder for the installer is made; empty: the system's
  // Starts the installer file (already written, mode 0700); answers an error text when it can't.
  std::function<Result<>(const std::string& installer)> launch;
  // Ends this program once the installer runs.
  std::function<void()> exit_program;
};

// The arguments the installer is started with: an update of this installation, without questions.
std::vector<std::string> installer_arguments();

// Starts the installer as a program of its own that outlives this one.
Result<> launch_installer(const std::string& installer);

// `update_install`: takes the pending update, downloads it with progress, verifies its signature
// against `public_key`, writes exactly the verified bytes to a private folder and starts them.
// Answers null when the installer was started (the program is then ending), or the sentence.
Result<Json> install_update(Pending& pending, std::string_view public_key, const ProgressSink& progress,
                            const InstallHooks& hooks);

// The arguments for starting this program again: the same ones, without "--at-login".
std::vector<std::string> restart_arguments(const std::vector<std::string>& args);

}  // namespace qv::updates
