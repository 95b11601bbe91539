/*
 * Tells whether a different version ran at the previous start by reading a small text record,
 * comparing it with the given version and then replacing it. The shorter overloads supply the
 * writer, folder and version and end in the one that takes a writer. Once the write succeeds, a
 * repeated call with the same version answers false.
 */
#include "updates/last_version.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <QSaveFile>
#include <QStandardPaths>
#include <QString>

#include "config.h"

namespace qv::updates {
namespace {

constexpr const char* kRecordName = "last-version";

// The record as text; nothing when it is missing, unreadable or not valid UTF-8.
std::optional<std::string> read_record(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  std::string text = bytes.str();
  QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // fromUtf8 replaces invalid sequences rather than failing, so they show up as a difference when
  // the text is encoded again.
  if (decoded.toUtf8() != QByteArray(text.data(), static_cast<qsizetype>(text.size()))) return std::nullopt;
  return decoded.trimmed().toStdString();
}

bool write_record(const std::string& path, std::string_view text) {
  QSaveFile file(QString::fromStdString(path));  // temporary file, then rename
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(text.data(), static_cast<qint64>(text.size()));
  // commit also fails when the write above did, so that result needs no check of its own.
  return file.commit();
}

std::optional<std::string> app_data_folder() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (base.isEmpty()) return std::nullopt;
  return (std::filesystem::path(base.toStdString()) / std::string(config::kIdentifier)).string();
}

}  // namespace

bool check_last_version(const std::optional<std::string>& data_folder, std::string_view version,
                        const RecordWriter& write) {
  if (!data_folder) return false;
  const std::string path = (std::filesystem::path(*data_folder) / kRecordName).string();
  std::optional<std::string> recorded = read_record(path);
  // An empty file still counts as a record: it differs from "1.2.0" and answers true below.
  if (recorded && *recorded == version) return false;

  std::error_code ignored;
  std::filesystem::create_directories(*data_folder, ignored);
  // The result is dropped. When write_record fails, the old record stays and the next start
  // compares with it again.
  write(path, version);
  return recorded.has_value();
}

bool check_last_version(const std::optional<std::string>& data_folder, std::string_view version) {
  return check_last_version(data_folder, version, write_record);
}

bool check_last_version() { return check_last_version(app_data_folder(), config::kVersion); }

}  // namespace qv::updates
