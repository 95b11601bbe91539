// Downloading a speech model with curl into "<file>.part", checking its size and SHA-256 digest,
// and giving it its final name. One download runs in the whole process at a time.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/result.h"
#include "speech/models.h"

namespace qv::speech {

// The public repository of whisper.cpp's model files, and the revision the digests were taken at.
inline constexpr const char* kModelRepository = "https://huggingface.co/ggerganov/whisper.cpp";
inline constexpr const char* kModelRevision = "5359861c739e955e79d9a303bcbc70fb988958b1";

// "<repository>/resolve/<revision>/<file>"
std::string model_address(const std::string& repository, const WhisperModel& model);

using ProgressSink = std::function<void(const Json& message)>;

struct DownloadSettings {
  std::vector<WhisperModel> table = model_table();
  std::string repository = kModelRepository;
  std::string curl = "curl";  // a path, or a name found on the host's PATH
  std::string exe_dir;        // where the engine program is looked for (for the status answered)
  std::chrono::milliseconds poll{250};
};

// speech_download_model: downloads and checks the model unless it is installed, and answers the
// status record, "cancelled" when the user stopped it, or the failure's sentence.
Result<Json> download_speech_model(const std::string& id, const DownloadSettings& settings,
                                   const ProgressSink& progress);

// speech_cancel_download: asks a running download to stop; nothing happens when none runs.
void cancel_download();

// Sends {phase, done, total} at most every 200 ms, and always when done reaches total.
class ProgressThrottle {
 public:
  ProgressThrottle(ProgressSink sink, std::uint64_t total);
  void report(const char* phase, std::uint64_t done);

 private:
  ProgressSink sink_;
  std::uint64_t total_;
  std::chrono::steady_clock::time_point last_;
};

// The blocking work: curl into the partial file, size and digest checks, rename.
Result<> download_model(const std::string& address, const std::string& final_path, std::uint64_t size,
                        const std::string& digest, ProgressThrottle& progress, const DownloadSettings& settings);

// The file's SHA-256 as 64 lower-case hexadecimal digits, reporting "checking" progress.
Result<std::string> verify_model(const std::string& path, ProgressThrottle& progress);

}  // namespace qv::speech
