#pragma once
// A child program started from an argument list (never through a shell), in a session and process
// group of its own so that stopping it also stops everything it started. Unless it is meant to
// outlive the host, it runs under the child guard ("quorvane-child-guard", beside the executable):
// it and everything it starts, in whatever session, end when it ends, when it is stopped, and when
// the host ends, even when the host is killed.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qv::platform {

enum class ChildStdio { Null, Pipe };

struct ChildSpec {
  // A path, or a bare name looked up on the host's PATH.
  std::string program;
  std::vector<std::string> args;
  // Variables replaced (or added) in the host's own environment for the child.
  std::map<std::string, std::string> env_overrides;
  ChildStdio in = ChildStdio::Null;
  ChildStdio out = ChildStdio::Null;
  ChildStdio err = ChildStdio::Null;
  // Left running when the host ends (the installer that replaces it, a terminal handed to the
  // person): started without the guard.
  bool outlives_host = false;
};

inline constexpr const char* kChildGuardProgram = "quorvane-child-guard";
// The guard beside the executable, when it is there (looked for once).
const std::optional<std::string>& child_guard_path();

// Outcome of asking, without blocking, whether a child has ended.
struct ChildPoll {
  enum class State { Running, Exited, Failed } state = State::Running;
  // Exit code when Exited: the program's own code, or 128 + the signal number when a signal ended it.
  int exit_code = 0;
  std::string error;  // the system's description when Failed
};

class ChildProcess {
 public:
  // Starts the child. On failure answers nothing and puts the system's description in *error.
  static std::unique_ptr<ChildProcess> start(const ChildSpec& spec, std::string* error);

  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Pipe ends (-1 when not a pipe or already taken). take_* hands ownership to the caller.
  int take_stdin();
  int take_stdout();
  int take_stderr();

  ChildPoll poll();
  // Like poll, but when the child has ended its whole process group is killed before the child is
  // collected (so the group's id can't have been reused): what it left running, holding its pipes
  // open, ends with it.
  ChildPoll poll_ending_group();
  // Blocks until the child has ended; answers its exit code (or -1 if waiting failed).
  int wait();
  // Ends the child with everything it started: its guard ends them all, an unguarded child's whole
  // process group is killed. Failures are ignored.
  void kill_group();
  bool reaped() const { return reaped_; }

 private:
  ChildProcess() = default;
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  bool reaped_ = false;
  bool guarded_ = false;
  int exit_code_ = 0;
};

// At exit: runs of child programs that poll for their end stop at their next poll, killing their
// process groups, and answer that the program is closing.
void end_running_children();
bool running_children_ended();
void resume_running_children();  // tests

// Starts a child that lives on its own (a terminal window, say), one that may outlive the host:
// nobody waits for its answer, and a thread collects it when it ends. False, with the system's description in *error, when it can't start.
bool start_detached(const ChildSpec& spec, std::string* error);

// Writes all of data to fd, then closes it. SIGPIPE is kept from ending the host when the reader
// is gone. Answers the errno of a failure (EPIPE: the reader closed its end), or nothing.
std::optional<int> write_all_and_close(int fd, const std::string& data);

// The system's description of an errno value.
std::string system_error_text(int err);

// Where the running executable is (empty when it can't be told).
std::string executable_dir();

// Looks a bare program name up on the given PATH value (':'-separated); answers the full path of
// the first executable file found, or nothing.
std::optional<std::string> find_on_path(const std::string& name, const std::string& path_value);

}  // namespace qv::platform
