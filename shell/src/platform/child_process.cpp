/*
 * Starts programs, hands out the host's ends of their pipes, and ends and collects them. Unless
 * the spec says the child outlives the host, start runs it through a guard program beside the
 * executable, when there is one; `pid_` is then the guard's, and kill_group signals it
 * differently. A child's id stays reserved until it is collected, so `reaped_` bars later signals
 * and waits, and the exit code is kept for repeated questions. start_detached is the way for
 * children nobody will wait for: a thread of its own collects them.
 */
#include "platform/child_process.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace qv::platform {
namespace {

// Leaves -1 behind, so closing the same variable again does nothing. The failure path of start and
// the destructor rely on this.
void close_fd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// Follows the shell's convention for signals: an exit with 3 gives 3, death by SIGKILL (9) gives
// 137.
int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Inherited entries with an overridden name are left out first, so the child never finds an old
// value ahead of the new one.
std::vector<std::string> child_environment(const std::map<std::string, std::string>& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    std::string name = eq == std::string::npos ? entry : entry.substr(0, eq);
    if (!overrides.count(name)) env.push_back(std::move(entry));
  }
  for (const auto& [name, value] : overrides) env.push_back(name + "=" + value);
  return env;
}

// The pointers lead into `items`, which must stay alive and unchanged until the spawn call has
// returned.
std::vector<char*> c_strings(std::vector<std::string>& items) {
  std::vector<char*> out;
  out.reserve(items.size() + 1);
  for (auto& s : items) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::string system_error_text(int err) {
  char buffer[256];
  // GNU strerror_r answers a pointer that may or may not be the buffer.
  const char* text = strerror_r(err, buffer, sizeof buffer);
  std::string out = text ? text : "unknown error";
  return out;
}

// Looked up once, on first use, and kept for the life of the process; a guard put in place later
// isn't noticed until a restart.
const std::optional<std::string>& child_guard_path() {
  static const std::optional<std::string> path = []() -> std::optional<std::string> {
    const std::string dir = executable_dir();
    if (dir.empty()) return std::nullopt;
    std::string candidate = dir + "/" + kChildGuardProgram;
    if (::access(candidate.c_str(), X_OK) != 0) return std::nullopt;
    return candidate;
  }();
  return path;
}

namespace {

// The descriptor on which the guard tells whether the program started (see guard/child_guard.cpp).
constexpr int kGuardReportFd = 3;

void warn_guard_missing() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::cerr << "Quorvane: " << kChildGuardProgram
              << " isn't beside the program, so the programs it starts may outlive it." << std::endl;
  });
}

// The guard's answer: 0 once the program runs, else why it didn't start (an errno value).
int read_guard_report(int fd) {
  int value = 0;
  ssize_t n;
  do {
    n = ::read(fd, &value, sizeof value);
  } while (n < 0 && errno == EINTR);
  // If the guard ends before answering, the pipe closes and read gives 0 bytes; that, like a
  // failed read, becomes ECHILD, so silence never passes for success.
  return n == static_cast<ssize_t>(sizeof value) ? value : ECHILD;
}

}  // namespace

// Resolves the program, opens the pipes, describes the child's descriptors and signals, then
// spawns. With a guard it also blocks until the guard has reported, so a program that can't be run
// fails here and not later. On failure it returns null with the reason in `error`, and no pipe end
// stays open.
std::unique_ptr<ChildProcess> ChildProcess::start(const ChildSpec& spec, std::string* error) {
  static const std::optional<std::string> no_guard;
  const std::optional<std::string>& guard = spec.outlives_host ? no_guard : child_guard_path();
  if (!spec.outlives_host && !guard) warn_guard_missing();

  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1}, report[2] = {-1, -1};
  // Callable at each stage, since ends not opened yet are still -1. The error number is passed by
  // value, so an errno changed by the closing doesn't alter the message.
  auto fail = [&](int err) {
    for (int* p : {in_pipe, out_pipe, err_pipe, report}) {
      close_fd(p[0]);
      close_fd(p[1]);
    }
    if (error) *error = system_error_text(err);
    return nullptr;
  };

  // The guard runs a program by its path: a bare name is looked up on the host's PATH, as
  // posix_spawnp does for an unguarded one.
  std::string program = spec.program;
  if (guard && program.find('/') == std::string::npos) {
    const char* path = std::getenv("PATH");
    auto found = find_on_path(program, path ? path : "");
    if (!found) return fail(ENOENT);
    program = *found;
  }

  // Close-on-exec keeps the host's ends out of other children. The copies made by dup2 don't carry
  // the flag, so the child keeps its own.
  for (auto [kind, p] : {std::pair{spec.in, in_pipe}, {spec.out, out_pipe}, {spec.err, err_pipe}}) {
    if (kind == ChildStdio::Pipe && ::pipe2(p, O_CLOEXEC) != 0) return fail(errno);
  }
  if (guard) {
    if (::pipe2(report, O_CLOEXEC) != 0) return fail(errno);
    // Moved above the report's own number, so that its dup2 is never onto itself.
    if (report[1] <= kGuardReportFd) {
      const int moved = ::fcntl(report[1], F_DUPFD_CLOEXEC, kGuardReportFd + 1);
      if (moved < 0) return fail(errno);
      ::close(report[1]);
      report[1] = moved;
    }
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  auto connect = [&](ChildStdio kind, int* p, int target, bool child_reads) {
    if (kind == ChildStdio::Pipe) {
      // Index 0 of a pipe is its read end: the child reads from standard input and writes to the
      // other two.
      posix_spawn_file_actions_adddup2(&actions, child_reads ? p[0] : p[1], target);
    } else {
      posix_spawn_file_actions_addopen(&actions, target, "/dev/null", child_reads ? O_RDONLY : O_WRONLY, 0);
    }
  };
  connect(spec.in, in_pipe, 0, true);
  connect(spec.out, out_pipe, 1, false);
  connect(spec.err, err_pipe, 2, false);
  // Actions run in the order they were added. A standard stream's pipe that happens to sit on this
  // number has already been copied to its place when it is overwritten here.
  if (guard) posix_spawn_file_actions_adddup2(&actions, report[1], kGuardReportFd);
  // Nothing else of the host's: descriptors its libraries and engine opened without close-on-exec
  // (files, shared memory, sockets, a debugging listener) would live on in the child. The guard
  // closes them itself too, for its program.
  posix_spawn_file_actions_addclosefrom_np(&actions, guard ? kGuardReportFd + 1 : 3);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Blocked and ignored signals are inherited through exec. The child starts with none blocked,
  // and with SIGPIPE at its default so that writing to a closed pipe ends it as usual.
  sigset_t no_signals, default_signals;
  sigemptyset(&no_signals);
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &no_signals);
  posix_spawnattr_setsigdefault(&attr, &default_signals);
  // A session of its own makes the child the leader of a new process group.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argv_strings;
  // The guard's command line is its own path, the host's process id, the program, then the
  // program's arguments. Without a guard the program's name comes first, as its argv[0].
  if (guard) {
    argv_strings.push_back(*guard);
    argv_strings.push_back(std::to_string(::getpid()));
  }
  argv_strings.push_back(program);
  argv_strings.insert(argv_strings.end(), spec.args.begin(), spec.args.end());
  // Taken only once the list is complete, because adding a string could move the others and leave
  // these pointers dangling.
  auto argv = c_strings(argv_strings);
  auto env_strings = child_environment(spec.env_overrides);
  auto envp = c_strings(env_strings);

  pid_t pid = -1;
  const std::string& started = guard ? *guard : program;
  // Only an unguarded bare name still needs the PATH search; a guarded one was resolved above.
  int rc = !guard && program.find('/') == std::string::npos
               ? posix_spawnp(&pid, started.c_str(), &actions, &attr, argv.data(), envp.data())
               : posix_spawn(&pid, started.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail(rc);

  if (guard) {
    // Must come before the read: while the host holds a write end, a guard that died without
    // answering would never bring end of file, and the read would wait forever.
    close_fd(report[1]);
    const int report_value = read_guard_report(report[0]);
    close_fd(report[0]);
    if (report_value != 0) {
      // Collects the guard, which would otherwise stay behind as a zombie because no ChildProcess
      // is made for it.
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      return fail(report_value);
    }
  }

  std::unique_ptr<ChildProcess> child(new ChildProcess());
  child->pid_ = pid;
  child->guarded_ = guard.has_value();
  // These ends belong to the child. If the host kept the write ends of the output pipes, its reads
  // would never reach end of file after the child is gone.
  close_fd(in_pipe[0]);
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  child->in_ = in_pipe[1];
  child->out_ = out_pipe[0];
  child->err_ = err_pipe[0];
  return child;
}

ChildProcess::~ChildProcess() {
  close_fd(in_);
  close_fd(out_);
  close_fd(err_);
  // Collect it if it has already ended; a child still running is left alone.
  if (!reaped_ && pid_ > 0) poll();
}

// Ownership passes to the caller, who must close the descriptor; the destructor then finds -1 and
// leaves it alone. A second call gives -1.
int ChildProcess::take_stdin() { return std::exchange(in_, -1); }
int ChildProcess::take_stdout() { return std::exchange(out_, -1); }
int ChildProcess::take_stderr() { return std::exchange(err_, -1); }

ChildPoll ChildProcess::poll() {
  if (reaped_) return {ChildPoll::State::Exited, exit_code_, {}};
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  // `reaped_` stays false, so a later call asks the system again.
  if (r < 0) return {ChildPoll::State::Failed, 0, system_error_text(errno)};
  if (r == 0) return {};
  // From here the system may give the id to another process, so it must not be waited on or
  // signalled again.
  reaped_ = true;
  exit_code_ = decode_status(status);
  return {ChildPoll::State::Exited, exit_code_, {}};
}

// Like poll, but kills what is left of the child's group once the child itself has ended. The
// order matters: look without collecting, signal the group, then collect.
ChildPoll ChildProcess::poll_ending_group() {
  if (reaped_) return {ChildPoll::State::Exited, exit_code_, {}};
  // Zeroed because waitid also returns 0 when the child is still running; an `si_pid` of 0 tells
  // that case apart.
  siginfo_t info{};
  int r;
  do {
    // WNOWAIT leaves the ended child uncollected, so its id can't be reused before the group is
    // signalled.
    r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return {ChildPoll::State::Failed, 0, system_error_text(errno)};
  if (info.si_pid == 0) return {};
  // Ended but not yet collected: its id still names its group.
  ::kill(-pid_, SIGKILL);
  return poll();
}

int ChildProcess::wait() {
  if (reaped_) return exit_code_;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  // -1 here means the wait itself failed, not that the child exited with that code.
  if (r < 0) return -1;
  reaped_ = true;
  exit_code_ = decode_status(status);
  return exit_code_;
}

void ChildProcess::kill_group() {
  // The first test matters as much as the second: kill with -0 would hit the host's own group.
  // This method only sends signals; poll or wait must still collect the child.
  if (pid_ <= 0 || reaped_) return;
  if (guarded_) {
    // The guard ends the program and all it started, wherever they went, then exits itself.
    ::kill(pid_, SIGTERM);
    return;
  }
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);  // in case it left its group
}

namespace {
std::atomic<bool> children_ending{false};
}

// Only raises a flag and signals no process. running_children_ended therefore reports that the
// ending was asked for, not that the children are gone, until resume_running_children lowers it.
void end_running_children() { children_ending = true; }
bool running_children_ended() { return children_ending.load(); }
void resume_running_children() { children_ending = false; }

bool start_detached(const ChildSpec& given, std::string* error) {
  ChildSpec spec = given;
  spec.outlives_host = true;
  std::shared_ptr<ChildProcess> child = ChildProcess::start(spec, error);
  if (!child) return false;
  // The thread shares ownership, so the object lives until the child has ended and been collected.
  // Being detached, it doesn't keep the host from exiting first.
  std::thread([child] { child->wait(); }).detach();
  return true;
}

// Takes over `fd` and closes it whether or not the writing succeeds. Gives none on success, else
// the errno value of the failure.
std::optional<int> write_all_and_close(int fd, const std::string& data) {
  if (fd < 0) return EBADF;
  // Block SIGPIPE on this thread while writing, then take any that arrived so it never ends the host.
  sigset_t pipe_set, old_set;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
  std::optional<int> failure;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved at once, since sigtimedwait below may change errno.
      int err = errno;
      failure = err;
      if (err == EPIPE) {
        timespec zero{0, 0};
        // The zero timeout takes a pending SIGPIPE without waiting for one. Left pending, it would
        // be delivered as soon as the old mask is restored.
        sigtimedwait(&pipe_set, nullptr, &zero);
      }
      break;
    }
    // A pipe may take only part: of 100000 bytes, a write that accepts 65536 leaves 34464 for the
    // next round.
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
  return failure;
}

std::string executable_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // An empty answer makes child_guard_path give none.
  if (ec || exe.empty()) return {};
  return exe.parent_path().string();
}

std::optional<std::string> find_on_path(const std::string& name, const std::string& path_value) {
  size_t start = 0;
  // The last entry has no colon after it: for "/a:/b", of length 5, `start` goes 0, 3, 6 and the
  // loop ends. Empty entries are skipped, not read as the current directory.
  while (start <= path_value.size()) {
    size_t end = path_value.find(':', start);
    if (end == std::string::npos) end = path_value.size();
    std::string dir = path_value.substr(start, end - start);
    if (!dir.empty()) {
      std::string candidate = dir + "/" + name;
      struct stat st {};
      // Directories usually carry the execute bit too, so access alone would accept one with the
      // program's name.
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace qv::platform
