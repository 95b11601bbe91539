// Transcription: the request's headers, the exact command lines of ffmpeg and whisper-cli (stand-in
// scripts in tests/standins), the transcript, every failure's sentence, the time limit killing a
// hanging program with everything it started, and one conversion by the real ffmpeg.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/commands.h"
#include "speech/speech_commands.h"
#include "speech/transcribe.h"
#include "window/app.h"
#include "window/fake_shell.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::speech;
using qv::Json;

// The two literals are joined by the compiler, so QV_TEST_SOURCE_DIR has to be defined as a quoted
// string.
const std::string kStandins = QV_TEST_SOURCE_DIR "/standins";
const std::string kUnreadable = "Whisper couldn't read this recording's format on this computer.";

// A file that can't be opened gives an empty string rather than an error, so a test that needs the
// content has to check for that itself.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A newline at the end adds no empty last element: "a\nb\n" gives two lines. The recorded argument
// lists are compared through this, one argument to a line.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Counts only what lies directly in the folder. The {} becomes a default-constructed iterator,
// which is the end of the listing.
size_t entries(const QTemporaryDir& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir.path().toStdString()), {}));
}

// Whether a process is gone (or only waiting to be collected by whoever adopted it).
bool gone(pid_t pid) {
  // Up to 200 looks, 25 ms apart, give a killed process about five seconds to disappear before the
  // answer is false.
  for (int i = 0; i < 200; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!stat || !std::getline(stat, text)) return true;
    // The program's name stands in parentheses and may itself hold spaces or a closing
    // parenthesis, so the last one is searched for. In "123 (sh) Z 1" it is at index 7, and the
    // state letter two further on at 9; Z marks a zombie.
    size_t close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') return true;
    QThread::msleep(25);
  }
  return false;
}

TEST(TranscribeRequest, HeadersAndLanguageCodes) {
  // A value with a character that isn't accepted becomes empty as a whole instead of losing just
  // that character: "x\ny" gives "", not "xy". A tab is kept.
  const std::pair<std::optional<std::string>, std::string> headers[] = {
      {std::nullopt, ""}, {"", ""}, {"webm", "webm"}, {"a\tb", "a\tb"}, {"caf\xc3\xa9", ""}, {"x\x7f", ""},
      {"x\ny", ""},
  };
  for (const auto& [value, expected] : headers) EXPECT_EQ(header_text(value), expected) << value.value_or("(absent)");

  // The last code has 20 characters, the longest accepted; the list of refused codes starts with
  // one of 21.
  for (const char* code : {"", "en", "pt-BR", "zh_Hant", "deu1", "abcdefghijklmnopqrst"}) {
    EXPECT_TRUE(is_language_code(code)) << code;
  }
  for (const char* code : {"abcdefghijklmnopqrstu", "en US", "en.US", "fr\t", "caf\xc3\xa9", "en;rm"}) {
    EXPECT_FALSE(is_language_code(code)) << code;
  }
  // The part before the first - or _ is lower-cased and kept only if it is two or three letters,
  // otherwise the engine is told "auto". So "pt-BR" gives pt and "de-" gives de, while "deu1" has
  // a digit, "abcd" is too long and "-en" has nothing before the dash.
  const std::pair<const char*, const char*> languages[] = {
      {"pt-BR", "pt"}, {"EN", "en"}, {"", "auto"}, {"deu1", "auto"}, {"zh_Hant", "zh"}, {"yue", "yue"},
      {"abcd", "auto"}, {"e", "auto"}, {"-en", "auto"}, {"de-", "de"},
  };
  for (const auto& [code, argument] : languages) EXPECT_EQ(engine_language(code), argument) << code;

  for (const char* format : {"webm", "wav", "m4a", "mp4", "mov", "ogg", "mp3", "aac"}) {
    EXPECT_EQ(clip_extension(format), format);
  }
  // The match is exact, so capitals or a trailing space already lead to "bin". Since an unlisted
  // format is replaced and not copied, "../wav" can't put a path into the clip's file name.
  for (const char* format : {"WAV", "flac", "", "../wav", "wav "}) EXPECT_EQ(clip_extension(format), "bin") << format;
  // The number depends on the machine, so only its bounds are checked.
  EXPECT_GE(engine_threads(), 1);
  EXPECT_LE(engine_threads(), 8);
}

TEST(TranscribeRequest, TranscriptTable) {
  struct Case {
    const char* json;
    const char* text;
    Json language;
  };
  // In the first row the pieces come out trimmed with one space between them, and the entries with
  // no text or a number as text are skipped. The rows after it show that a missing or wrongly
  // typed transcription or result is not an error: the text is then empty, or the language null.
  const Case cases[] = {
      {R"({"transcription":[{"text":"  Hello "},{"text":"\tworld\n\n"},{"offsets":{}},{"text":5},{"text":" again  "}],
           "result":{"language":"en"}})",
       "Hello world again", "en"},
      {R"({"transcription":[{"text":"no result"}]})", "no result", nullptr},
      {R"({"transcription":"flat","result":{"language":7}})", "", nullptr},
      {R"({})", "", nullptr},
      {R"([1,2])", "", nullptr},
  };
  for (const Case& c : cases) {
    auto answer = read_transcript(c.json, "small");
    ASSERT_TRUE(answer.ok()) << c.json;
    // The engine's name is built from the model id passed in, here "small".
    EXPECT_EQ(*answer, (Json{{"text", c.text}, {"language", c.language}, {"engine", "whisper.cpp:small"}})) << c.json;
  }
  // Answers that aren't JSON, and JSON holding a number beyond a double's range, fail with their sentences.
  const std::pair<const char*, const char*> broken[] = {
      {"{oops", kTranscriptUnreadable},
      {"", kTranscriptUnreadable},
      {R"({"transcription":[{"text":"hi"}]} trailing)", kTranscriptUnreadable},
      {R"({"transcription":[{"text":"hi","t":1e309}]})", kTranscriptNumberTooLarge},
      {"-1e400", kTranscriptNumberTooLarge},
  };
  // Text after a complete JSON value also makes the answer unreadable, though the part before it
  // would parse.
  for (const auto& [text, sentence] : broken) {
    auto answer = read_transcript(text, "base");
    ASSERT_FALSE(answer.ok()) << text;
    EXPECT_EQ(answer.error(), sentence) << text;
  }
}

struct Transcribe : ::testing::Test {
  QTemporaryDir data;     // $XDG_DATA_HOME with the base model installed
  QTemporaryDir scratch;  // where scratch folders are made
  QTemporaryDir record;   // what the stand-ins saw
  QByteArray saved = qgetenv("XDG_DATA_HOME");
  TranscribeSettings settings;
  TranscribeRequest request;

  // Two tests call this again inside their loops to undo the previous case, so whatever a case
  // changes in the environment, the request or the folders in settings has to be assigned here.
  // settings.limit is not reset, so a test that shortens it keeps it short.
  void SetUp() override {
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    for (const char* name : {"QV_WHISPER_RECORD", "QV_FFMPEG_RECORD"}) qputenv(name, record.path().toUtf8());
    qputenv("QV_WHISPER_MODE", "ok");
    qputenv("QV_FFMPEG_MODE", "ok");
    qputenv("QV_WHISPER_JSON",
            R"({"result":{"language":"pt"},"transcription":[{"text":" Olá "},{"text":" mundo\n"}]})");
    fs::path model = model_path();
    fs::create_directories(model.parent_path());
    std::ofstream(model, std::ios::binary).close();
    fs::resize_file(model, 147951465);  // the base model's size; sparse

    // The engine is looked for in exe_dir and the converter along tool_path. They are separate
    // settings, so a test can take away one and keep the other.
    settings.exe_dir = kStandins;
    settings.tool_path = kStandins;
    settings.temp_root = scratch.path().toStdString();
    request = {"whisper", "", "webm", "pt-BR", "webm bytes"};
  }
  void TearDown() override {
    if (saved.isNull()) qunsetenv("XDG_DATA_HOME"); else qputenv("XDG_DATA_HOME", saved);
  }

  fs::path model_path() const {
    return fs::path(data.path().toStdString()) / "app.quorvane.desktop" / "models" / "ggml-base.bin";
  }
  std::string recorded(const char* name) const { return read_file(record.filePath(name).toStdString()); }
  qv::Result<Json> run() { return transcribe_clip(request, settings); }
};

TEST_F(Transcribe, ConvertsRunsTheEngineAndAnswersTheTranscript) {
  auto answer = run();
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, (Json{{"text", "Olá mundo"}, {"language", "pt"}, {"engine", "whisper.cpp:base"}}));

  auto ffmpeg = lines(recorded("ffmpeg-argv"));
  ASSERT_EQ(ffmpeg.size(), 14u);
  // The scratch folder's name can't be known beforehand, so it is taken from the clip's path, the
  // argument after -i at index 5. The expected command lines of both programs are then built from
  // it, which also proves that they share one folder.
  const std::string folder = fs::path(ffmpeg[5]).parent_path().string();
  EXPECT_EQ(fs::path(folder).parent_path().string(), settings.temp_root);
  // Searching backwards from position 0 can only match at the very start, so a result of 0 means
  // that the name begins with this prefix. The process id is part of it.
  EXPECT_EQ(fs::path(folder).filename().string().rfind("quorvane-clip-" + std::to_string(::getpid()) + "-", 0), 0u);
  EXPECT_EQ(ffmpeg, (std::vector<std::string>{"-nostdin", "-loglevel", "error", "-y", "-i", folder + "/clip.webm", "-vn",
                                              "-ac", "1", "-ar", "16000", "-c:a", "pcm_s16le",
                                              folder + "/clip-16k.wav"}));
  // The converter saw exactly the configured tool path, with nothing added.
  EXPECT_EQ(lines(recorded("ffmpeg-path")), std::vector<std::string>{kStandins});
  // The language "pt-BR" has been shortened to "pt" for the engine. The name after -of has no
  // extension; the engine adds .json to it because of -oj.
  EXPECT_EQ(lines(recorded("whisper-argv")),
            (std::vector<std::string>{"-m", model_path().string(), "-f", folder + "/clip-16k.wav", "-l", "pt", "-t",
                                      std::to_string(engine_threads()), "-nt", "-np", "-oj", "-of",
                                      folder + "/whisper"}));
  EXPECT_EQ(recorded("input"), "RIFF converted");
  EXPECT_EQ(entries(scratch), 0u);
}

TEST_F(Transcribe, OnlyLowerCaseWavSkipsTheConversion) {
  request.format = "wav";
  request.language = "";
  request.bytes = "RIFF as sent";
  ASSERT_TRUE(run().ok());
  // This must be checked before the second run below, which does call the converter and leaves
  // this record behind.
  EXPECT_FALSE(QFile::exists(record.filePath("ffmpeg-argv")));
  auto whisper = lines(recorded("whisper-argv"));
  // Index 3 is the file after -f and index 5 the language after -l. The clip itself goes to the
  // engine, not a clip-16k.wav.
  EXPECT_EQ(fs::path(whisper[3]).filename(), "clip.wav");
  EXPECT_EQ(whisper[5], "auto");
  EXPECT_EQ(recorded("input"), "RIFF as sent");

  // In capitals the format isn't recognised, so the clip is stored as clip.bin and goes through
  // the converter.
  request.format = "WAV";
  ASSERT_TRUE(run().ok());
  EXPECT_EQ(fs::path(lines(recorded("ffmpeg-argv"))[5]).filename(), "clip.bin");
  EXPECT_EQ(entries(scratch), 0u);
}

TEST_F(Transcribe, EveryFailureHasItsSentenceAndLeavesNoScratchFolder) {
  // A folder that exists but holds no programs, used for both the missing engine and the missing
  // converter.
  QTemporaryDir empty;
  struct Case {
    const char* name;
    // Called after SetUp with the fixture itself, so each case changes one thing in an otherwise
    // working request.
    std::function<void(Transcribe&)> stage;
    std::string error;  // ending in "…": only its start is compared
  };
  const Case cases[] = {
      {"empty recording", [](Transcribe& t) { t.request.bytes.clear(); }, "The recording is empty."},
      {"other platform's engine", [](Transcribe& t) { t.request.engine = "apple"; },
       "Apple's speech engine isn't available here."},
      {"no engine named", [](Transcribe& t) { t.request.engine = ""; }, "There's no speech engine called ."},
      {"engine in capitals", [](Transcribe& t) { t.request.engine = "Whisper"; },
       "There's no speech engine called Whisper."},
      {"engine not shipped", [&](Transcribe& t) { t.settings.exe_dir = empty.path().toStdString(); },
       "This build of Quorvane doesn't include Whisper."},
      {"unknown model", [](Transcribe& t) { t.request.model = "tiny"; }, "There's no Whisper model called tiny."},
      {"model not downloaded", [](Transcribe& t) { t.request.model = "small"; }, "Download the speech model first."},
      {"converter fails", [](Transcribe&) { qputenv("QV_FFMPEG_MODE", "fail"); }, kUnreadable},
      {"converter missing", [&](Transcribe& t) { t.settings.tool_path = empty.path().toStdString(); }, kUnreadable},
      {"engine explains", [](Transcribe&) { qputenv("QV_WHISPER_MODE", "stderr"); },
       "Whisper failed: error: failed to read audio data"},
      {"engine silent", [](Transcribe&) { qputenv("QV_WHISPER_MODE", "silent"); }, "Whisper failed."},
      {"unreadable answer", [](Transcribe&) { qputenv("QV_WHISPER_JSON", "{oops"); },
       "Whisper's answer wasn't readable: …"},
  };
  for (const Case& c : cases) {
    // Puts back what the case before changed. Without it one failing mode would carry over and
    // hide the sentence of the next case.
    SetUp();
    c.stage(*this);
    auto answer = run();
    ASSERT_FALSE(answer.ok()) << c.name;
    // The ellipsis takes three bytes in UTF-8, so three are cut off and the rest must be the start
    // of the error. Only the unreadable answer uses this, because its sentence goes on with detail
    // that the table leaves open.
    if (c.error.size() >= 3 && c.error.compare(c.error.size() - 3, 3, "…") == 0) {
      EXPECT_EQ(answer.error().rfind(c.error.substr(0, c.error.size() - 3), 0), 0u) << c.name << ": " << answer.error();
    } else {
      EXPECT_EQ(answer.error(), c.error) << c.name;
    }
    // Holds both for requests refused at once and for those that fail after a program has run.
    EXPECT_EQ(entries(scratch), 0u) << c.name;
  }
}

TEST_F(Transcribe, TheTimeLimitKillsAHangingProgramAndWhatItStarted) {
  settings.limit = std::chrono::milliseconds(300);
  struct Case {
    const char* mode_variable;
    const char* helper_pid;
    std::string format;
    std::string error;
  };
  // The format decides which program hangs: wav skips the converter and reaches the engine, webm
  // stops at the converter. A converter that runs out of time gives the unreadable-format
  // sentence, not the one about time.
  const Case cases[] = {
      {"QV_WHISPER_MODE", "whisper-helper-pid", "wav", "Transcribing took too long."},
      {"QV_FFMPEG_MODE", "ffmpeg-helper-pid", "webm", kUnreadable},
  };
  for (const Case& c : cases) {
    SetUp();
    settings.limit = std::chrono::milliseconds(300);
    // Has to come after SetUp, which sets both modes back to "ok".
    qputenv(c.mode_variable, "hang");
    request.format = c.format;
    auto answer = run();
    ASSERT_FALSE(answer.ok()) << c.mode_variable;
    EXPECT_EQ(answer.error(), c.error);
    std::string pid = recorded(c.helper_pid);
    // An empty record means that the hanging script never started its helper. Stopping here also
    // keeps std::stoi from throwing on an empty string.
    ASSERT_FALSE(pid.empty()) << c.mode_variable;
    EXPECT_TRUE(gone(std::stoi(pid))) << "a helper outlived the request";
    EXPECT_EQ(entries(scratch), 0u);
  }
}

// The real converter, as set-up installs it: an Opus recording becomes 16 kHz mono 16-bit PCM.
TEST_F(Transcribe, DebiansFfmpegConvertsOpusToPcm) {
  const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg", {"/usr/bin", "/bin"});
  if (ffmpeg.isEmpty()) GTEST_SKIP() << "ffmpeg is not installed (scripts/setup installs it)";
  QTemporaryDir work;
  QProcess make;
  // Stereo at 48 kHz, so that both the channel count and the sample rate have to change on the way
  // to mono at 16 kHz.
  make.start(ffmpeg, {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-ac",
                      "2", "-ar", "48000", "-c:a", "libopus", work.filePath("clip.ogg")});
  ASSERT_TRUE(make.waitForFinished(60000));
  if (make.exitCode() != 0) GTEST_SKIP() << "this ffmpeg can't encode Opus: " << make.readAllStandardError().toStdString();

  request.format = "ogg";
  request.bytes = read_file(work.filePath("clip.ogg").toStdString());
  settings.tool_path = "/usr/bin:/bin";
  auto answer = run();
  ASSERT_TRUE(answer.ok()) << answer.error();

  std::string wav = recorded("input");
  // A plain PCM WAV header takes 44 bytes; anything shorter would make the reads below run past
  // the end.
  ASSERT_GE(wav.size(), 44u);
  // WAV numbers are little-endian. The cast to unsigned char comes first because a byte of 0x80 or
  // more could otherwise turn negative and spoil the upper bits: 0x80 0x3e has to give 0x3e80,
  // which is 16000.
  auto u16 = [&](size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(wav[at])) |
                                     static_cast<unsigned>(static_cast<unsigned char>(wav[at + 1])) << 8; };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 4), "WAVE");
  // The chunk is searched for instead of assumed at a fixed place. Its fields start 8 bytes after
  // its name, past the four letters and the four-byte size.
  size_t fmt = wav.find("fmt ");
  ASSERT_NE(fmt, std::string::npos);
  EXPECT_EQ(u16(fmt + 8), 1u);       // PCM
  EXPECT_EQ(u16(fmt + 10), 1u);      // mono
  EXPECT_EQ(u32(fmt + 12), 16000u);  // samples per second
  EXPECT_EQ(u16(fmt + 22), 16u);     // bits per sample
  EXPECT_EQ(entries(scratch), 0u);
}

// The command itself: what it refuses before anything is written.
TEST(TranscribeCommand, RefusesBeforeAnythingRuns) {
  QTemporaryDir temp;
  QByteArray saved = qgetenv("TMPDIR");
  // Points the temporary folder at an empty one, so that the count at the end would show a clip
  // written before the refusal.
  qputenv("TMPDIR", temp.path().toUtf8());
  qv::window::App app(std::make_shared<qv::window::FakeShell>());
  qv::commands::CommandRegistry registry;
  register_speech_commands(registry);
  using qv::commands::Call;
  using qv::commands::RawBody;
  // One call at a time: async answers arrive in any order.
  auto answer = [&](qv::commands::Payload payload) {
    // Stays in place if the call succeeds, so a failed comparison then says so plainly.
    std::string error = "(answered without an error)";
    qv::commands::invoke(app, registry,
                         Call{"speech_transcribe", "main", std::move(payload),
                              [&](qv::commands::Reply reply) { if (reply.is_error()) error = reply.error(); }, {}});
    // The reply callback writes to the local error by reference, so the tasks must be finished
    // before this returns.
    qv::commands::wait_for_async_tasks();
    return error;
  };
  EXPECT_EQ(answer(Json{{"bytes", "x"}}), "Send the recording as raw bytes.");
  // One character over the limit of 20.
  EXPECT_EQ(answer(RawBody{"RIFF", {{"x-engine", "whisper"}, {"x-language", std::string(21, 'a')}}}),
            "That isn't a language code.");
  EXPECT_EQ(answer(RawBody{"RIFF", {{"x-engine", "whisper"}, {"x-language", "en US"}}}),
            "That isn't a language code.");
  EXPECT_EQ(entries(temp), 0u);
  if (saved.isNull()) qunsetenv("TMPDIR"); else qputenv("TMPDIR", saved);
}

}  // namespace
