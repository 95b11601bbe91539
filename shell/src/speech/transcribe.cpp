/*
 * Turns a recording's bytes into a transcript by running outside programs on files in a scratch
 * folder. transcribe_clip saves the clip, settles the engine and model, and passes them to
 * run_whisper, which converts the clip if needed, runs the engine and reads the JSON file it
 * leaves. Both programs go through run_engine, which watches for exit, the time limit and the app
 * closing. The scratch folder must outlive both runs, so transcribe_clip owns it and its
 * destructor clears it on each way out.
 */
#include "speech/transcribe.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <thread>
#include <unistd.h>

#include <QDir>
#include <QString>

#include "gateway/tool_search_path.h"
#include "speech/models.h"
#include "speech/output.h"

namespace qv::speech {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kFormats[] = {"webm", "wav", "m4a", "mp4", "mov", "ogg", "mp3", "aac"};
const char* const kUnreadableFormat = "Whisper couldn't read this recording's format on this computer.";

// A scratch folder made fresh for one transcription (mode 0700) and removed with everything in it.
class ScratchDir {
 public:
  static Result<std::unique_ptr<ScratchDir>> make(const std::string& root) {
    std::string base = root.empty() ? QDir::tempPath().toStdString() : root;
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    std::error_code error;
    // A failure here is left to mkdtemp, which then fails too and supplies the reason shown.
    fs::create_directories(base, error);
    std::string pattern = base + "/quorvane-clip-" + std::to_string(::getpid()) + "-" +
                          std::to_string(nanos < 0 ? 0 : nanos) + "-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer ending in a
    // null character.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) {
      return Result<std::unique_ptr<ScratchDir>>::fail("Couldn't make a scratch folder: " +
                                                       platform::system_error_text(errno));
    }
    return std::unique_ptr<ScratchDir>(new ScratchDir(buffer.data()));
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string file(const std::string& name) const { return (fs::path(path_) / name).string(); }

 private:
  explicit ScratchDir(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

Result<> write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so a full disk may only show here; the stream is
  // therefore tested again afterwards.
  if (out) out.close();
  if (!out) return Result<>::fail(platform::system_error_text(errno ? errno : EIO));
  return {};
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // Lets a read error count as no file instead of passing on a shortened text.
  if (in.bad()) return std::nullopt;
  return text.str();
}

Result<Json> run_whisper(const std::string& engine, const std::string& model_path, const std::string& model_id,
                         const std::string& clip, const std::string& extension, const ScratchDir& scratch,
                         const std::string& language, const TranscribeSettings& settings) {
  std::string input = clip;
  // WAV goes to the engine as it is, without ffmpeg being needed. Anything else, "bin" included,
  // is first converted to 16 kHz mono 16-bit PCM.
  if (extension != "wav") {
    auto ffmpeg = platform::find_on_path("ffmpeg", settings.tool_path);
    if (!ffmpeg) return Result<Json>::fail(kUnreadableFormat);
    input = scratch.file("clip-16k.wav");
    platform::ChildSpec convert;
    convert.program = *ffmpeg;
    convert.args = {"-nostdin", "-loglevel", "error", "-y", "-i", clip, "-vn", "-ac", "1", "-ar", "16000",
                    "-c:a", "pcm_s16le", input};
    convert.env_overrides["PATH"] = settings.tool_path;
    auto converted = run_engine(convert, settings.limit, settings.poll);
    // Every failed conversion gives this one sentence, whether ffmpeg refused the clip, didn't
    // start or ran out of time.
    if (!converted || !converted->success) return Result<Json>::fail(kUnreadableFormat);
  }

  const std::string output_base = scratch.file("whisper");
  platform::ChildSpec run;
  run.program = engine;
  run.args = {"-m", model_path, "-f", input, "-l", engine_language(language), "-t", std::to_string(engine_threads()),
              "-nt", "-np", "-oj", "-of", output_base};
  // The limit starts anew for each program, so with the default of 600000 ms a converted clip can
  // take about 20 minutes in all.
  auto ran = run_engine(run, settings.limit, settings.poll);
  if (!ran) return Error{ran.error()};

  // The JSON file decides the outcome, not the exit status: if it can be read it is used, and if
  // not, the last line of the error output explains the failure.
  auto text = read_file(output_base + ".json");
  if (!text) {
    std::string line = last_non_blank_line(ran->err);
    return Result<Json>::fail(line.empty() ? std::string("Whisper failed.") : "Whisper failed: " + line);
  }
  return read_transcript(*text, model_id);
}

}  // namespace

std::string header_text(const std::optional<std::string>& value) {
  if (!value) return {};
  for (unsigned char c : *value) {
    // One character outside the range discards the whole value, not just that character.
    if (c != '\t' && (c < 32 || c > 126)) return {};
  }
  return *value;
}

bool is_language_code(std::string_view code) {
  if (code.size() > 20) return false;
  for (unsigned char c : code) {
    if (!std::isalnum(c) && c != '-' && c != '_') return false;
  }
  return true;
}

std::string engine_language(std::string_view code) {
  // Without a separator the whole code is the head. "en-US" gives "en", while "english" (7
  // letters) and the empty string give "auto".
  std::string_view head = code.substr(0, code.find_first_of("-_"));
  if (head.size() < 2 || head.size() > 3) return "auto";
  std::string lower;
  for (unsigned char c : head) {
    if (!std::isalpha(c)) return "auto";
    lower += static_cast<char>(std::tolower(c));
  }
  return lower;
}

std::string clip_extension(std::string_view format) {
  for (std::string_view known : kFormats) {
    if (format == known) return std::string(known);
  }
  return "bin";
}

int engine_threads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Affinity counts the processors this process is allowed, which can be fewer than the machine
  // has. With 6 allowed the answer is 6, with 16 it is 8.
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 4;
  int count = CPU_COUNT(&set);
  if (count < 1) return 4;
  return std::min(count, 8);
}

TranscribeSettings TranscribeSettings::system() {
  TranscribeSettings settings;
  settings.exe_dir = platform::executable_dir();
  settings.tool_path = gateway::tool_search_path();
  return settings;
}

Result<EngineOutput> run_engine(const platform::ChildSpec& prepared, std::chrono::milliseconds limit,
                                std::chrono::milliseconds poll) {
  platform::ChildSpec spec = prepared;
  // These override whatever the caller set: no input, so the program can't wait for any, and both
  // outputs piped for the readers below.
  spec.in = platform::ChildStdio::Null;
  spec.out = platform::ChildStdio::Pipe;
  spec.err = platform::ChildStdio::Pipe;
  std::string start_error;
  auto child = platform::ChildProcess::start(spec, &start_error);
  if (!child) return Result<EngineOutput>::fail("Couldn't start the speech engine: " + start_error);
  // Negated, this later names a process group in kill, which relies on the child leading a group
  // of its own.
  const pid_t group = child->pid();
  // Both pipes are emptied while the child runs; a full pipe would block its writes and it would
  // never exit.
  PipeReader out(child->take_stdout());
  PipeReader err(child->take_stderr());

  const auto started = std::chrono::steady_clock::now();
  while (true) {
    // Checked first on each round, so closing the app wins even over a program that has just
    // finished.
    if (platform::running_children_ended()) {
      child->kill_group();
      child->wait();
      return Result<EngineOutput>::fail("Quorvane is closing.");
    }
    platform::ChildPoll state = child->poll();
    if (state.state == platform::ChildPoll::State::Failed) {
      child->kill_group();
      return Result<EngineOutput>::fail("Lost track of the speech engine: " + state.error);
    }
    if (state.state == platform::ChildPoll::State::Exited) {
      // Whatever it left running in its group goes too (and lets the pipes close).
      ::kill(-group, SIGKILL);
      EngineOutput output;
      output.out = out.finish();
      output.err = err.finish();
      output.success = state.exit_code == 0;
      return output;
    }
    // Tested after the exit check, so a program that ended during the last sleep still counts as
    // finished. The limit can be overrun by about one poll interval.
    if (std::chrono::steady_clock::now() - started > limit) {
      child->kill_group();
      child->wait();
      return Result<EngineOutput>::fail("Transcribing took too long.");
    }
    std::this_thread::sleep_for(poll);
  }
}

Result<Json> read_transcript(const std::string& json_text, const std::string& model_id) {
  // A number beyond a double's range (1e309) is still JSON, so it gets a sentence of its own.
  Json parsed;
  try {
    parsed = Json::parse(json_text);
  } catch (const Json::out_of_range&) {
    return Result<Json>::fail(kTranscriptNumberTooLarge);
  } catch (const Json::exception&) {
    return Result<Json>::fail(kTranscriptUnreadable);
  }
  std::string joined;
  if (parsed.is_object()) {
    // A missing or misshapen list isn't an error: the text just stays empty, and odd segments are
    // skipped.
    if (auto segments = parsed.find("transcription"); segments != parsed.end() && segments->is_array()) {
      for (const Json& segment : *segments) {
        if (!segment.is_object()) continue;
        if (auto text = segment.find("text"); text != segment.end() && text->is_string()) {
          joined += text->get<std::string>();
        }
      }
    }
  }
  Json language = nullptr;
  const Json::json_pointer pointer("/result/language");
  // contains must come first, because indexing a non-const value by pointer can create the missing
  // entry. Without a string there, the language stays null.
  if (parsed.contains(pointer) && parsed[pointer].is_string()) language = parsed[pointer];

  Json answer;
  // Segments were joined with nothing between them; this trims the ends and turns each run of
  // white space into one space. " Hello" and "  world\n" become "Hello world".
  answer["text"] = QString::fromStdString(joined).simplified().toStdString();
  answer["language"] = language;
  answer["engine"] = "whisper.cpp:" + model_id;
  return answer;
}

Result<Json> transcribe_clip(const TranscribeRequest& request, const TranscribeSettings& settings) {
  if (request.bytes.empty()) return Result<Json>::fail("The recording is empty.");
  auto scratch = ScratchDir::make(settings.temp_root);
  if (!scratch) return Error{scratch.error()};

  const std::string extension = clip_extension(request.format);
  // The extension comes from the fixed list or is "bin", so the request's own text never becomes
  // part of the path: "../x" gives "clip.bin".
  const std::string clip = (*scratch)->file("clip." + extension);
  if (auto written = write_file(clip, request.bytes); !written) {
    return Result<Json>::fail("Couldn't save the recording to transcribe it: " + written.error());
  }

  if (request.engine == "apple") return Result<Json>::fail("Apple's speech engine isn't available here.");
  if (request.engine != "whisper") {
    return Result<Json>::fail("There's no speech engine called " + request.engine + ".");
  }
  auto engine = whisper_cli_path(settings.exe_dir);
  if (!engine) return Result<Json>::fail("This build of Quorvane doesn't include Whisper.");
  auto folder = models_dir();
  if (!folder) return Error{folder.error()};
  const std::string model_id = request.model.empty() ? kDefaultModel : request.model;
  auto model = find_model(model_id);
  if (!model) return Error{model.error()};
  auto model_path = installed_model_path(*folder, *model);
  // A file of the wrong size gets this answer too, since installed_model_path treats it as absent.
  if (!model_path) return Result<Json>::fail("Download the speech model first.");
  return run_whisper(*engine, *model_path, model_id, clip, extension, **scratch, request.language, settings);
}

}  // namespace qv::speech
