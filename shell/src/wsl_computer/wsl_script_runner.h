#pragma once
// Runs one of the interface's set-up scripts inside a WSL distribution. The script travels on the
// child's standard input (never on a command line) and is run from a private temporary file; each
// output line is handed to a sink as it arrives; the answer is the script's exit code.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/result.h"
#include "platform/child_process.h"

namespace qv::commands {
class CommandRegistry;
}

namespace qv::wsl {

// What `sh -lc` runs inside the distribution: copy the input to a private file, run it with no
// input, remove it, and end with the script's own exit code (70 when no file could be made).
inline constexpr const char* kRunnerLine =
    "umask 077; f=$(mktemp) || exit 70; cat >$f; sh $f </dev/null; rc=$?; rm -f $f; exit $rc";
inline constexpr const char* kSetupTimedOut = "The setup took more than ten minutes and was stopped.";

// "wsl.exe" "-d" <distro> "--exec" <args...>, all standard streams on the null device.
platform::ChildSpec wsl_command(const std::string& distro, const std::vector<std::string>& args);

// The command's checks, in order: distribution, script, run id. Answers the refusal sentence.
std::optional<std::string> check_script_args(const std::string& run_id, const std::string& distro,
                                             const std::string& script);

// One output line as the pages get it: decoded as UTF-8 (malformed bytes replaced), NULs removed,
// line ends stripped. Empty means nothing is sent.
std::string clean_script_line(std::string_view raw);

using LineSink = std::function<void(const std::string& stream, const std::string& line)>;

// Reads a pipe line by line (through an 8,192-byte buffer) and hands each non-empty cleaned line to
// the sink, until the end of the stream or a read error. Closes the pipe.
void stream_script_lines(int fd, const std::string& stream, const LineSink& sink);

struct ScriptRunConfig {
  std::chrono::milliseconds limit{std::chrono::minutes(10)};
  std::chrono::milliseconds poll_interval{50};
};

// Runs the script in the distribution; every line has reached the sink before it answers.
Result<int> run_wsl_script(const std::string& distro, const std::string& script, const LineSink& sink,
                           const ScriptRunConfig& config = {});

}  // namespace qv::wsl
