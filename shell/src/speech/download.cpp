/*
 * Downloads a speech model with curl into a ".part" file, checks its size and SHA-256, and only
 * then renames it to its final name. One download runs at a time: the shared active flag is
 * claimed under a lock and cleared when the attempt ends, however it ends. Cancelling sets a
 * second shared flag, which the loop watching curl reads at each turn. Progress of both the
 * download and the check goes through one throttle.
 */
#include "speech/download.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unistd.h>

#include <sodium.h>

#include "platform/child_process.h"
#include "speech/output.h"

namespace qv::speech {
namespace fs = std::filesystem;
namespace {

constexpr size_t kHashBlock = 1 << 20;

// Accepting a download and cancelling one take this lock, so a cancel that arrives while a
// download is being accepted is never cleared by that acceptance.
std::mutex& flags_lock() {
  static std::mutex lock;
  return lock;
}

// Claims the single download slot, or answers false when it is taken. Clearing cancel here matters
// because a cancel that came too late to be noticed by the previous download would otherwise end
// this one at once.
bool accept_download() {
  std::lock_guard lock(flags_lock());
  DownloadFlags& flags = download_flags();
  if (flags.active.load()) return false;
  flags.cancel.store(false);
  flags.active.store(true);
  return true;
}

// Frees the slot on every way out of the scope, error returns included.
struct ActiveDownload {
  ~ActiveDownload() { download_flags().active.store(false); }
};

// A missing file counts as 0 bytes, which suits a partial file curl hasn't created yet.
std::uint64_t size_or_zero(const std::string& path) {
  std::error_code error;
  auto size = fs::file_size(path, error);
  return error ? 0 : size;
}

void remove_quietly(const std::string& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// Compares hex digits without regard to case: verify_model answers lowercase, so a digest written
// "AB" still matches "ab".
bool same_digest(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

std::string model_address(const std::string& repository, const WhisperModel& model) {
  return repository + "/resolve/" + kModelRevision + "/" + model.file;
}

// The last report is dated one second back, so the first call gets past the 200 ms limit.
ProgressThrottle::ProgressThrottle(ProgressSink sink, std::uint64_t total)
    : sink_(std::move(sink)), total_(total), last_(std::chrono::steady_clock::now() - std::chrono::seconds(1)) {}

void ProgressThrottle::report(const char* phase, std::uint64_t done) {
  auto now = std::chrono::steady_clock::now();
  // Reports closer than 200 ms to the last one sent are dropped, except one that reaches the
  // total. After a report at 0 ms, one at 100 ms is dropped and one at 250 ms is sent; a complete
  // count at 300 ms is sent too.
  if (now - last_ < std::chrono::milliseconds(200) && done != total_) return;
  last_ = now;
  if (sink_) sink_({{"phase", phase}, {"done", done}, {"total", total_}});
}

void cancel_download() {
  std::lock_guard lock(flags_lock());
  DownloadFlags& flags = download_flags();
  // With no download active the request is dropped, so it doesn't linger for a later one.
  if (flags.active.load()) flags.cancel.store(true);
}

// Answers the file's SHA-256 as lowercase hex; comparing it with the expected digest is left to
// the caller. The file is hashed in blocks of 1 MiB, so memory use doesn't grow with the model.
Result<std::string> verify_model(const std::string& path, ProgressThrottle& progress) {
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (!file) return Result<std::string>::fail(platform::system_error_text(errno));
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::vector<unsigned char> buffer(kHashBlock);
  std::uint64_t count = 0;
  while (true) {
    size_t read = std::fread(buffer.data(), 1, buffer.size(), file);
    // fread answers 0 both at the end of the file and on an error, and ferror tells them apart.
    if (read == 0) {
      if (std::ferror(file)) {
        int error = errno;
        std::fclose(file);
        return Result<std::string>::fail(platform::system_error_text(error));
      }
      break;
    }
    crypto_hash_sha256_update(&state, buffer.data(), read);
    count += read;
    progress.report("checking", count);
  }
  std::fclose(file);
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  // Two digits for each of the 32 bytes plus the terminator: 65 characters.
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return std::string(hex);
}

Result<> download_model(const std::string& address, const std::string& final_path, std::uint64_t size,
                        const std::string& digest, ProgressThrottle& progress, const DownloadSettings& settings) {
  // The partial file stays beside the target, so the final rename stays in one folder and a file
  // under the final name has passed the checks.
  const std::string part = final_path + ".part";
  std::error_code error;
  fs::create_directories(fs::path(final_path).parent_path(), error);
  if (error) return Result<>::fail("Couldn't make the models folder: " + error.message());

  // A partial file that already holds the whole size can't be resumed: the server has nothing
  // more to send, and every retry would fail the same way.
  if (size_or_zero(part) >= size) remove_quietly(part);

  platform::ChildSpec spec;
  spec.program = settings.curl;
  // "--fail" makes an HTTP error a failed exit instead of saving the error page as the model.
  // "--continue-at -" resumes from the partial file's present size. "--silent" with "--show-error"
  // leaves only error messages on the pipe read below.
  spec.args = {"--fail", "--location", "--silent", "--show-error", "--retry", "3", "--connect-timeout", "20",
               "--continue-at", "-", "--output", part, address};
  spec.err = platform::ChildStdio::Pipe;
  std::string start_error;
  auto curl = platform::ChildProcess::start(spec, &start_error);
  if (!curl) return Result<>::fail("Couldn't start the download (curl): " + start_error);
  PipeReader errors(curl->take_stderr());

  while (true) {
    if (download_flags().cancel.load() || platform::running_children_ended()) {
      // The group is killed before the reader is finished: errors.finish waits for the pipe to
      // close, which needs its writers gone.
      curl->kill_group();
      curl->wait();
      errors.finish();
      remove_quietly(part);
      return Result<>::fail("cancelled");
    }
    platform::ChildPoll poll = curl->poll();
    if (poll.state == platform::ChildPoll::State::Failed) {
      curl->kill_group();
      return Result<>::fail("Lost track of the download: " + poll.error);
    }
    if (poll.state == platform::ChildPoll::State::Running) {
      // Progress is read from the growing file's size, since curl's own meter is off.
      progress.report("downloading", size_or_zero(part));
      std::this_thread::sleep_for(settings.poll);
      continue;
    }
    std::string messages = errors.finish();
    if (poll.exit_code != 0) {
      std::string line = last_non_blank_line(messages);
      // The partial file is kept here, so the next attempt can resume it; cancelling, a wrong size
      // and a wrong checksum each remove it.
      return Result<>::fail("The download stopped: " + (line.empty() ? std::string("no reason given") : line));
    }
    break;
  }

  std::uint64_t actual = size_or_zero(part);
  // The size is compared first because it is cheap; a wrong one is caught without hashing the
  // whole file.
  if (actual != size) {
    remove_quietly(part);
    return Result<>::fail("The download was " + std::to_string(actual) + " bytes, not " + std::to_string(size) +
                          ". Try again.");
  }
  auto computed = verify_model(part, progress);
  if (!computed) return Result<>::fail(computed.error());
  if (!same_digest(*computed, digest)) {
    remove_quietly(part);
    return Result<>::fail("The downloaded model didn't match its checksum, so it wasn't kept. Try again.");
  }
  fs::rename(part, final_path, error);
  if (error) return Result<>::fail("Couldn't keep the model: " + error.message());
  return {};
}

Result<Json> download_speech_model(const std::string& id, const DownloadSettings& settings,
                                   const ProgressSink& progress) {
  auto model = find_model(id, settings.table);
  if (!model) return Error{model.error()};
  auto folder = models_dir();
  if (!folder) return Error{folder.error()};
  // An installed model needs no download, so the present status is answered without claiming the
  // slot.
  if (installed_model_path(*folder, *model)) return speech_status_json(settings.exe_dir, settings.table);

  if (!accept_download()) return Result<Json>::fail("A speech model is already downloading.");
  // The lambda bounds the life of ActiveDownload: the slot is free again before the result is
  // looked at and the new status is built.
  Result<> done = [&]() -> Result<> {
    ActiveDownload active;
    ProgressThrottle throttle(progress, model->size);
    return download_model(model_address(settings.repository, *model), (fs::path(*folder) / model->file).string(),
                          model->size, model->digest, throttle, settings);
  }();
  if (!done) return Error{done.error()};
  return speech_status_json(settings.exe_dir, settings.table);
}

}  // namespace qv::speech
