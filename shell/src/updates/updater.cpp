/*
 * Checks the feed for a newer release and installs it. A check fetches the release document and
 * puts the resulting update into Pending; an install takes that update out, so a check has to come
 * first. The package is downloaded into memory, its signature is checked there, and the same bytes
 * are then written to a new private folder and started. Errors stop the sequence at the step where
 * they occur, and nothing reaches the disk before the signature has passed.
 */
#include "updates/updater.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <unistd.h>
#include <vector>

#include <QDir>
#include <QUrl>

#include "platform/child_process.h"
#include "updates/fetch.h"
#include "updates/minisign.h"

namespace qv::updates {
namespace {

constexpr std::int64_t kMaxFeedBytes = 1 << 20;
// 1 GiB (1,073,741,824 bytes). The whole package is held in memory until it has been verified and
// written, so this also bounds the memory a download's body takes.
constexpr std::int64_t kMaxPackageBytes = std::int64_t{1} << 30;
constexpr const char* kInstallerName = "quorvane-update.run";

// For lower-case error fragments, which update_error_message turns into the page's sentence. Texts
// that already are sentences go straight to Result::fail instead.
Result<Json> failure(const std::string& error) { return Result<Json>::fail(update_error_message(error)); }

// A fresh folder only this user can enter (mode 0700), never one that already existed.
Result<std::string> make_private_folder(const std::string& root) {
  std::string base = root.empty() ? QDir::tempPath().toStdString() : root;
  std::string pattern = base + "/quorvane-update-XXXXXX";
  // mkdtemp replaces the six X characters in place, so it needs a writable, null-terminated copy
  // of the pattern.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) {
    return Result<std::string>::fail("couldn't make a folder for the installer: " +
                                     platform::system_error_text(errno) + ".");
  }
  return std::string(buffer.data());
}

// Writes the bytes to a new file that nobody else can have prepared or can change.
Result<> write_new_file(const std::string& path, const std::string& bytes) {
  // O_EXCL makes the open fail when the name already exists, so the bytes cannot land in a file
  // someone else made. The mode gives the owner the execute right that starting the installer
  // needs, and O_CLOEXEC keeps the descriptor out of programs started meanwhile.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) return Result<>::fail("couldn't save the installer: " + platform::system_error_text(errno) + ".");
  size_t done = 0;
  // A write may accept only part of the data. With 10 bytes and a first write of 4, the next one
  // starts at offset 4 and asks for the remaining 6.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close can overwrite errno, so the write's error is saved first.
      int err = errno;
      ::close(fd);
      return Result<>::fail("couldn't save the installer: " + platform::system_error_text(err) + ".");
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    return Result<>::fail("couldn't save the installer: " + platform::system_error_text(errno) + ".");
  }
  return {};
}

}  // namespace

Result<Json> check_for_update(const CheckSettings& settings, Pending& pending) {
  auto address = parse_address(feed_address(settings.env, settings.builtin_feed));
  if (!address) return Result<Json>::fail("The update address isn't a valid URL.");
  // Nothing is verified during a check, but a key that cannot be read fails here, before any
  // request, instead of after the user has chosen to install.
  auto key = minisign::parse_public_key(settings.public_key);
  if (!key) return failure(key.error());

  // Filling works on the encoded text, where the braces may have become %7B and %7D; the result is
  // parsed again because the inserted values change the address.
  auto filled = parse_address(
      fill_placeholders(address->toString(QUrl::FullyEncoded).toStdString(), settings.current_version));
  if (!filled) return Result<Json>::fail("The update address isn't a valid URL.");
  FetchOptions options;
  options.max_bytes = kMaxFeedBytes;
  auto response = fetch(*filled, options);
  if (!response) return failure(response.error());

  // Stays empty both for a 204 answer and for a release that isn't newer; the page gets null in
  // either case.
  std::optional<Update> update;
  if (response->status != 204) {  // 204: nothing newer
    if (response->status < 200 || response->status >= 300) {
      return failure("the update server answered with HTTP status " + std::to_string(response->status) + ".");
    }
    auto release = read_release(response->body, settings.current_version);
    if (!release) return failure(release.error());
    update = std::move(*release);
  }

  if (update) {
    std::cerr << "Quorvane: update: " << update->version << " is out (this is " << update->current << ")"
              << std::endl;
  }
  // The answer has to be built before the next line moves the update away. Every failure has
  // returned by now, which is why a failed check leaves Pending untouched.
  Json answer = update ? update_info_json(*update) : Json(nullptr);
  pending.replace(std::move(update));
  return answer;
}

std::vector<std::string> installer_arguments() { return {"--update", "--passive"}; }

Result<> launch_installer(const std::string& installer) {
  platform::ChildSpec spec;
  spec.program = installer;
  spec.args = installer_arguments();
  // It replaces this program, so it must keep running when this program ends.
  spec.outlives_host = true;
  std::string error;
  if (!platform::ChildProcess::start(spec, &error)) {
    return Result<>::fail("couldn't start the installer: " + error + ".");
  }
  return {};
}

Json install_started_message(std::optional<std::int64_t> total) {
  return {{"event", "started"}, {"total", total ? Json(*total) : Json(nullptr)}};
}

Json install_progress_message(std::int64_t downloaded) { return {{"event", "progress"}, {"downloaded", downloaded}}; }

Json install_finished_message() { return {{"event", "finished"}}; }

Result<Json> install_update(Pending& pending, std::string_view public_key, const ProgressSink& progress,
                            const InstallHooks& hooks) {
  // The update is not put back when a later step fails, so another attempt needs a new check.
  std::optional<Update> update = pending.take();
  if (!update) return Result<Json>::fail("Check for updates first.");

  // Key and address are read before the download, so a bad one costs no traffic.
  auto key = minisign::parse_public_key(public_key);
  if (!key) return failure(key.error());
  auto url = parse_address(update->url);
  if (!url) return failure("the package address \"" + update->url + "\" isn't a valid URL.");

  auto send = [&](Json message) {
    if (progress) progress(message);
  };
  FetchOptions options;
  options.max_bytes = kMaxPackageBytes;
  options.on_started = [&](std::optional<std::int64_t> total) {
    send(install_started_message(total));
  };
  options.on_block = [&](std::int64_t downloaded) { send(install_progress_message(downloaded)); };
  auto response = fetch(*url, options);
  if (!response) return failure(response.error());
  if (response->status < 200 || response->status >= 300) {
    return failure("the update server answered the package download with HTTP status " +
                   std::to_string(response->status) + ".");
  }
  // This reports the end of the transfer only; the signature check, the writing or the start can
  // still fail after it.
  send(install_finished_message());

  if (auto verified = minisign::verify(response->body, update->signature, *key); !verified) {
    return failure(verified.error());
  }

  // From here on only the verified bytes exist on disk, in a folder nobody else can touch.
  auto folder = make_private_folder(hooks.temp_root);
  if (!folder) return failure(folder.error());
  const std::string installer = *folder + "/" + kInstallerName;
  // The error_code form of remove_all reports failures without throwing, so the caller still gets
  // the error that led to the cleanup.
  auto cleanup = [&] {
    std::error_code ignored;
    std::filesystem::remove_all(*folder, ignored);
  };
  if (auto written = write_new_file(installer, response->body); !written) {
    cleanup();
    return failure(written.error());
  }
  auto launched = hooks.launch ? hooks.launch(installer) : launch_installer(installer);
  if (!launched) {
    cleanup();
    return failure(launched.error());
  }
  // The folder is left in place on success, because the installer is running from it.
  if (hooks.exit_program) hooks.exit_program();
  return Json(nullptr);
}

std::vector<std::string> restart_arguments(const std::vector<std::string>& args) {
  std::vector<std::string> kept;
  for (const std::string& arg : args) {
    // Only exact matches are dropped, wherever they stand: {"qv", "--at-login", "-v"} becomes
    // {"qv", "-v"}, while "--at-login=1" would stay.
    if (arg != "--at-login") kept.push_back(arg);
  }
  return kept;
}

}  // namespace qv::updates
