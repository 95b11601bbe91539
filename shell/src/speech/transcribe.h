// Transcribing one recording on this computer: the request's headers, a private scratch folder,
// ffmpeg for anything that isn't WAV, whisper-cli with the chosen model, and its JSON transcript.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/result.h"
#include "platform/child_process.h"

namespace qv::speech {

// The request as the page sends it: the recording's bytes and four headers.
struct TranscribeRequest {
  std::string engine;    // "x-engine"
  std::string model;     // "x-model"; empty means the default model
  std::string format;    // "x-format": the recording's container, e.g. "webm"
  std::string language;  // "x-language"; may be empty
  std::string bytes;
};

// A header as the request reads it: absent, empty, or holding anything but visible ASCII and tab
// all read as the empty string.
std::string header_text(const std::optional<std::string>& value);

// At most 20 ASCII letters, digits, "-" or "_" (empty passes).
bool is_language_code(std::string_view code);

// The engine's language argument: the code's part before "-" or "_", lower-cased, when it is 2 or
// 3 letters; otherwise "auto".
std::string engine_language(std::string_view code);

// The recording's file extension: the format when it is a known container, else "bin".
std::string clip_extension(std::string_view format);

// The processors this process may use, at most 8 (4 when that can't be told).
int engine_threads();

struct TranscribeSettings {
  std::string exe_dir;                       // where whisper-cli is
  std::string tool_path;                     // the PATH ffmpeg is found on and given
  std::string temp_root;                     // where scratch folders are made; empty: the system's
  std::chrono::milliseconds limit{600'000};  // longest any one program may run
  std::chrono::milliseconds poll{50};
  static TranscribeSettings system();
};

// What one supervised program run gave.
struct EngineOutput {
  std::string out;
  std::string err;
  bool success = false;
};

// Runs a program with its output read by two threads, polling it until it ends or the limit
// passes; then its whole process group is killed so nothing it started outlives the request.
Result<EngineOutput> run_engine(const platform::ChildSpec& spec, std::chrono::milliseconds limit,
                                std::chrono::milliseconds poll);

// The transcript {text, language, engine}, or the failure's sentence.
Result<Json> transcribe_clip(const TranscribeRequest& request, const TranscribeSettings& settings);

inline constexpr const char* kTranscriptUnreadable = "Whisper's answer wasn't readable: it isn't JSON.";
inline constexpr const char* kTranscriptNumberTooLarge = "Whisper's answer wasn't readable: it holds a number too large to read.";

// Collapses the segments of the engine's JSON into the answer.
Result<Json> read_transcript(const std::string& json_text, const std::string& model_id);

}  // namespace qv::speech
