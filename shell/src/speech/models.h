// The speech models: the built-in table, the models folder, which models are present, whether the
// engine program was shipped beside the executable, and the status record the pages read.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/result.h"

namespace qv::speech {

struct WhisperModel {
  std::string id;      // as the pages name it
  std::string file;    // file name inside the models folder
  std::string digest;  // SHA-256 of the published file, 64 lower-case hexadecimal digits
  std::uint64_t size;  // exact size of the published file in bytes
};

// The two models, "base" (the default) before "small".
const std::vector<WhisperModel>& model_table();

inline constexpr const char* kDefaultModel = "base";
inline constexpr const char* kEngineProgram = "whisper-cli";
// An engine program smaller than this is a placeholder, not the engine.
inline constexpr std::uint64_t kMinEngineBytes = 4096;

// The row with exactly this id, or "There's no Whisper model called <id>."
Result<WhisperModel> find_model(const std::string& id, const std::vector<WhisperModel>& table = model_table());

// "<local app data>/app.quorvane.desktop/models" ($XDG_DATA_HOME); not created here.
Result<std::string> models_dir();

// "<folder>/<file>" when that file exists with exactly the row's size.
std::optional<std::string> installed_model_path(const std::string& folder, const WhisperModel& model);
// "<folder>/<file>.part"
std::string partial_path(const std::string& folder, const WhisperModel& model);

// The engine program in `exe_dir` when it is a file of at least kMinEngineBytes.
std::optional<std::string> whisper_cli_path(const std::string& exe_dir);
// ... beside the running executable.
std::optional<std::string> whisper_cli_path();

// Process-wide download flags: a download runs / the user asked it to stop.
struct DownloadFlags {
  std::atomic<bool> active{false};
  std::atomic<bool> cancel{false};
};
DownloadFlags& download_flags();

// The "models" array: one entry per row, in table order; all not downloaded without a folder.
Json model_entries_json(const Result<std::string>& folder, const std::vector<WhisperModel>& table = model_table());

// {apple, whisper, models, downloading}. Never fails.
Json speech_status_json(const std::string& exe_dir, const std::vector<WhisperModel>& table = model_table());
Json speech_status_json();

// speech_delete_model: removes the model and its partial download, then answers the status.
Result<Json> delete_model(const std::string& id, const std::string& exe_dir,
                          const std::vector<WhisperModel>& table = model_table());

}  // namespace qv::speech
