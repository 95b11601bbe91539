// Downloading a speech model: real curl against a server on 127.0.0.1 that honours Range requests,
// and the stand-in curl (tests/standins/curl) where curl's own behaviour must be staged.
#include <gtest/gtest.h>

#include <sodium.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "speech/download.h"
#include "updates_loopback_server.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::speech;
using qv::Json;
using qv::testing::LoopbackServer;
using Route = LoopbackServer::Route;

std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // Two hex digits for each byte and one closing NUL: 32 bytes need 65 characters. The digits come
  // out in lower case.
  char hex[sizeof digest * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
  // An output stream doesn't create missing folders, and the models folder doesn't exist yet in a
  // fresh data directory.
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// 3 MiB (3145728 bytes) from a fixed seed, so each run has the same bytes and digest. Varied bytes
// also make a piece that is lost or joined at the wrong place show up in a comparison.
std::string model_bytes() {
  std::mt19937 random(7);
  std::string bytes(3 << 20, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Gives each test its own data folder, server and one-row model table, and runs the real download
// against them. Tests change the route, the table or the curl program before they call download(),
// and then look at its answer, the files and the collected progress.
struct SpeechDownload : ::testing::Test {
  static inline const std::string kData = model_bytes();
  QTemporaryDir data;    // $XDG_DATA_HOME
  QTemporaryDir record;  // what the stand-in curl saw
  // Read while the fixture is built, before SetUp puts the temporary folder in its place.
  QByteArray saved = qgetenv("XDG_DATA_HOME");
  LoopbackServer server;
  DownloadSettings settings;
  std::vector<Json> progress;

  void SetUp() override {
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    qputenv("QV_CURL_RECORD", record.path().toUtf8());
    // The row holds the id, file name, SHA-256 digest and size; the download checks what arrives
    // against the last two.
    settings.table = {{"test", "ggml-test.bin", sha256_hex(kData), kData.size()}};
    settings.repository = server.url("/repo");
    settings.exe_dir = data.path().toStdString();
    server.route(path(), Route::with(200, kData).with_ranges());
  }
  void TearDown() override {
    if (saved.isNull()) qunsetenv("XDG_DATA_HOME"); else qputenv("XDG_DATA_HOME", saved);
  }

  // Must match the address the download builds from settings.repository, the pinned revision and
  // the file name, or the server has no route for it.
  static std::string path() { return std::string("/repo/resolve/") + kModelRevision + "/ggml-test.bin"; }
  fs::path models() const { return fs::path(data.path().toStdString()) / "app.quorvane.desktop" / "models"; }
  fs::path final_file() const { return models() / "ggml-test.bin"; }
  fs::path part_file() const { return models() / "ggml-test.bin.part"; }

  qv::Result<Json> download() {
    return download_speech_model("test", settings, [this](const Json& message) { progress.push_back(message); });
  }
  void use_standin(const char* mode) {
    settings.curl = QV_TEST_SOURCE_DIR "/standins/curl";
    qputenv("QV_CURL_MODE", mode);
  }
  bool wait_for(const QString& name) {
    // Waits at most 400 times 25 ms, about ten seconds, and then answers whether the file is
    // there.
    for (int i = 0; i < 400 && !QFile::exists(record.filePath(name)); ++i) QThread::msleep(25);
    return QFile::exists(record.filePath(name));
  }
};

TEST_F(SpeechDownload, DownloadsChecksAndKeepsTheModelWithProgressInOrder) {
  auto status = download();
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ((*status)["models"], (Json{{{"id", "test"}, {"bytes", kData.size()}, {"downloaded", true}}}));
  EXPECT_EQ((*status)["downloading"], false);
  EXPECT_EQ(read_file(final_file()), kData);
  EXPECT_FALSE(fs::exists(part_file()));

  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front()["phase"], "downloading");
  EXPECT_EQ(progress.back(), (Json{{"phase", "checking"}, {"done", kData.size()}, {"total", kData.size()}}));
  bool checking = false;
  std::uint64_t last = 0;
  for (const Json& message : progress) {
    EXPECT_EQ(message["total"], kData.size());
    // Checking counts from the start of the file again, so the lowest allowed value goes back to 0
    // once. Within a phase the count may stand still but not fall, and since the flag is never
    // reset, a later "downloading" message fails.
    if (message["phase"] == "checking" && !checking) {
      checking = true;
      last = 0;
    }
    EXPECT_EQ(message["phase"], checking ? "checking" : "downloading") << "phases out of order";
    EXPECT_GE(message["done"].get<std::uint64_t>(), last);
    last = message["done"].get<std::uint64_t>();
  }
}

TEST_F(SpeechDownload, AnInstalledModelAnswersAtOnce) {
  // Only the size matches the table here, and that is enough to count as downloaded: there is no
  // progress and no request.
  write_file(final_file(), std::string(kData.size(), 'x'));
  auto status = download();
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ((*status)["models"][0]["downloaded"], true);
  EXPECT_TRUE(progress.empty());
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(SpeechDownload, ResumesFromItsPartialFile) {
  write_file(part_file(), kData.substr(0, 1000));
  ASSERT_TRUE(download().ok());
  ASSERT_EQ(server.requests().size(), 1u);
  // The first 1000 bytes are numbers 0 to 999, so the rest starts at 1000. The finished file
  // equals kData only if the rest was appended to the partial file.
  EXPECT_EQ(server.requests()[0].headers["range"], "bytes=1000-");
  EXPECT_EQ(read_file(final_file()), kData);
}

TEST_F(SpeechDownload, APartialFileAtOrPastTheFullSizeStartsAfresh) {
  for (size_t size : {kData.size(), kData.size() + 10}) {
    // The first round leaves a finished model, which would make the second answer at once without
    // downloading.
    fs::remove(final_file());
    write_file(part_file(), std::string(size, 'x'));
    auto status = download();
    ASSERT_TRUE(status.ok()) << size << ": " << status.error();
    // No Range header means the whole file was asked for: the old bytes were dropped, not
    // continued.
    EXPECT_EQ(server.requests().back().headers.count("range"), 0u);
    EXPECT_EQ(read_file(final_file()), kData);
  }
}

TEST_F(SpeechDownload, AWrongSizedModelFileIsReplaced) {
  write_file(final_file(), "too short");
  ASSERT_TRUE(download().ok());
  EXPECT_EQ(read_file(final_file()), kData);
}

TEST_F(SpeechDownload, FailureSentences) {
  const std::string size = std::to_string(kData.size());
  struct Case {
    const char* name;
    Route route;
    std::string digest;  // the table's; empty: the right one
    std::string error;   // the whole sentence, or its start when it ends in "…"
    bool part_kept;
  };
  // curl's 22 is an HTTP error under --fail, and 18 a transfer that ended early. Only the cut-off
  // download keeps its part, since a later try can continue it. In the last two cases curl itself
  // succeeds and the size or digest check fails, so the part is removed.
  const Case cases[] = {
      {"not found", Route::with(404, "gone"), "", "The download stopped: curl: (22) …", false},
      {"cut off", Route::with(200, kData).cut_at(5000), "", "The download stopped: curl: (18) …", true},
      {"short", Route::with(200, kData.substr(0, 1000)), "",
       "The download was 1000 bytes, not " + size + ". Try again.", false},
      {"wrong digest", Route::with(200, kData), sha256_hex("something else"),
       "The downloaded model didn't match its checksum, so it wasn't kept. Try again.", false},
  };
  for (const Case& c : cases) {
    // The cut-off case leaves a part behind, which the next case would otherwise continue.
    fs::remove(part_file());
    server.route(path(), c.route);
    if (!c.digest.empty()) settings.table[0].digest = c.digest;
    auto answer = download();
    // Put back for the next case, which may rely on the right digest.
    settings.table[0].digest = sha256_hex(kData);
    ASSERT_FALSE(answer.ok()) << c.name;
    // The ellipsis takes three bytes in UTF-8, hence the 3. Such cases compare only the start,
    // because the rest is curl's own wording.
    if (c.error.size() >= 3 && c.error.compare(c.error.size() - 3, 3, "…") == 0) {
      std::string start = c.error.substr(0, c.error.size() - 3);
      EXPECT_EQ(answer.error().substr(0, start.size()), start) << c.name << ": " << answer.error();
    } else {
      EXPECT_EQ(answer.error(), c.error) << c.name;
    }
    EXPECT_EQ(fs::exists(part_file()), c.part_kept) << c.name;
    EXPECT_FALSE(fs::exists(final_file())) << c.name;
    EXPECT_FALSE(download_flags().active) << c.name;
  }
}

TEST_F(SpeechDownload, UpperCaseTableDigestIsAccepted) {
  std::string upper = sha256_hex(kData);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  settings.table[0].digest = upper;
  ASSERT_TRUE(download().ok());
  EXPECT_EQ(read_file(final_file()), kData);
}

TEST_F(SpeechDownload, CurlIsStartedWithExactlyTheseArguments) {
  use_standin(("write:" + std::to_string(kData.size())).c_str());
  settings.table[0].digest = sha256_hex(std::string(kData.size(), '\0'));
  ASSERT_TRUE(download().ok());
  std::string expected;
  // The order counts too, as the record holds one argument per line. "--continue-at -" lets curl
  // work out the offset from the output file, so the same arguments serve a fresh start and a
  // resume.
  for (const std::string& arg : {std::string("--fail"), std::string("--location"), std::string("--silent"),
                                 std::string("--show-error"), std::string("--retry"), std::string("3"),
                                 std::string("--connect-timeout"), std::string("20"), std::string("--continue-at"),
                                 std::string("-"), std::string("--output"), part_file().string(),
                                 server.url(path())}) {
    expected += arg + "\n";
  }
  EXPECT_EQ(read_file(record.filePath("argv").toStdString()), expected);
}

TEST_F(SpeechDownload, CurlsLastWordsBecomeTheSentenceAndThePartStays) {
  const std::pair<const char*, std::string> cases[] = {
      {"fail", "The download stopped: curl: (22) The requested URL returned error: 503"},
      {"silent-fail", "The download stopped: no reason given"},
  };
  for (const auto& [mode, sentence] : cases) {
    // Ten bytes from an earlier try: a failing curl must leave them, so that the next try can
    // continue.
    write_file(part_file(), "0123456789");
    use_standin(mode);
    auto answer = download();
    ASSERT_FALSE(answer.ok()) << mode;
    EXPECT_EQ(answer.error(), sentence);
    EXPECT_EQ(read_file(part_file()), "0123456789") << mode;
  }
}

TEST_F(SpeechDownload, MissingCurl) {
  settings.curl = data.filePath("no-such-curl").toStdString();
  auto answer = download();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Couldn't start the download (curl): No such file or directory");
  // The active flag is cleared even when curl never started; otherwise later downloads would be
  // refused as already running.
  EXPECT_FALSE(download_flags().active);
}

TEST_F(SpeechDownload, OneDownloadAtATimeAndCancel) {
  use_standin("hang");
  std::optional<qv::Result<Json>> first;
  // The thread writes first, and the test reads it only after the join, so it needs no lock.
  std::thread running([&] { first.emplace(download()); });
  ASSERT_TRUE(wait_for("started"));

  std::vector<Json> second_progress;
  // Not through download(), which would write to the progress list the running thread uses.
  auto second = download_speech_model("test", settings, [&](const Json& m) { second_progress.push_back(m); });
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "A speech model is already downloading.");
  EXPECT_TRUE(second_progress.empty());
  EXPECT_EQ(speech_status_json(settings.exe_dir, settings.table)["downloading"], true);

  cancel_download();
  running.join();
  ASSERT_TRUE(first && !first->ok());
  EXPECT_EQ(first->error(), "cancelled");
  // A cancel removes the part, unlike a failed transfer, which keeps it.
  EXPECT_FALSE(fs::exists(part_file()));
  EXPECT_EQ(speech_status_json(settings.exe_dir, settings.table)["downloading"], false);
  pid_t curl = std::stoi(read_file(record.filePath("pid").toStdString()));
  // Signal 0 sends nothing and only asks whether the process exists. A killed child not yet waited
  // for would still count as existing.
  EXPECT_NE(::kill(curl, 0), 0);  // killed and collected
}

TEST_F(SpeechDownload, ACancelWithNothingRunningIsForgotten) {
  // A cancel that stayed set would stop the next download, so with nothing running the flag must
  // not change.
  const bool before = download_flags().cancel;
  cancel_download();
  EXPECT_EQ(download_flags().cancel, before);
  ASSERT_TRUE(download().ok());
}

}  // namespace
