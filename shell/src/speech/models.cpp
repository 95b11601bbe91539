/*
 * Tells which speech models exist and which are on disk, looking at the file system afresh on each
 * call; the only state here that changes is the pair of download flags. A table row joined to the
 * folder from models_dir gives a path, and the size of the file there decides whether the model
 * counts as present. The status record combines those answers with the engine check and the active
 * flag, and deleting a model ends by building that same record.
 */
#include "speech/models.h"

#include <filesystem>

#include <QStandardPaths>
#include <QString>

#include "config.h"
#include "platform/child_process.h"

namespace qv::speech {
namespace fs = std::filesystem;

const std::vector<WhisperModel>& model_table() {
  static const std::vector<WhisperModel> kTable{
      {"base", "ggml-base.bin", "60ed5bc3dd14eea856493d334349b405782ddcaf0028d4b5df4088345fba2efe", 147951465},
      {"small", "ggml-small.bin", "1be3a9b2063867b937e64e2ec7483364a79917e157fa98c5d94b5c1fffea987b", 487601967},
  };
  return kTable;
}

Result<WhisperModel> find_model(const std::string& id, const std::vector<WhisperModel>& table) {
  for (const WhisperModel& model : table) {
    // The match is exact, letter case included: "Base" finds nothing.
    if (model.id == id) return model;
  }
  return Result<WhisperModel>::fail("There's no Whisper model called " + id + ".");
}

Result<std::string> models_dir() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) {
    return Result<std::string>::fail("Couldn't find the app's data folder: the system doesn't name one.");
  }
  return (fs::path(base.toStdString()) / std::string(config::kIdentifier) / "models").string();
}

std::optional<std::string> installed_model_path(const std::string& folder, const WhisperModel& model) {
  fs::path path = fs::path(folder) / model.file;
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  auto size = fs::file_size(path, error);
  // Only the size is compared, so asking for the status never hashes a file of hundreds of
  // megabytes. A "base" file of 147951464 bytes, one short, counts as absent.
  if (error || size != model.size) return std::nullopt;
  return path.string();
}

std::string partial_path(const std::string& folder, const WhisperModel& model) {
  // The suffix keeps an unfinished download under a name that installed_model_path doesn't look
  // at.
  return (fs::path(folder) / (model.file + ".part")).string();
}

std::optional<std::string> whisper_cli_path(const std::string& exe_dir) {
  if (exe_dir.empty()) return std::nullopt;
  fs::path path = fs::path(exe_dir) / kEngineProgram;
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  auto size = fs::file_size(path, error);
  if (error || size < kMinEngineBytes) return std::nullopt;
  return path.string();
}

std::optional<std::string> whisper_cli_path() { return whisper_cli_path(platform::executable_dir()); }

DownloadFlags& download_flags() {
  // Built on the first call and shared by every caller after it; the members are atomic because
  // different threads may read and set them.
  static DownloadFlags flags;
  return flags;
}

Json model_entries_json(const Result<std::string>& folder, const std::vector<WhisperModel>& table) {
  Json models = Json::array();
  for (const WhisperModel& model : table) {
    // The folder is tested first because a failed result holds no path to dereference.
    bool downloaded = folder.ok() && installed_model_path(*folder, model).has_value();
    models.push_back({{"id", model.id}, {"bytes", model.size}, {"downloaded", downloaded}});
  }
  return models;
}

Json speech_status_json(const std::string& exe_dir, const std::vector<WhisperModel>& table) {
  Json status;
  status["apple"] = false;  // no platform speech engine on this system
  status["whisper"] = whisper_cli_path(exe_dir).has_value();
  status["models"] = model_entries_json(models_dir(), table);
  status["downloading"] = download_flags().active.load();
  return status;
}

Json speech_status_json() { return speech_status_json(platform::executable_dir()); }

Result<Json> delete_model(const std::string& id, const std::string& exe_dir, const std::vector<WhisperModel>& table) {
  auto model = find_model(id, table);
  if (!model) return Error{model.error()};
  auto folder = models_dir();
  if (!folder) return Error{folder.error()};
  std::error_code ignored;  // most often: it isn't there
  fs::remove(fs::path(*folder) / model->file, ignored);
  fs::remove(partial_path(*folder, *model), ignored);
  // The disk is read again here, so a model file that couldn't be removed still shows as
  // downloaded.
  return speech_status_json(exe_dir, table);
}

}  // namespace qv::speech
