// quorvane-child-guard: runs one child program of the host so that it, and everything it starts,
// ends with the host however the host ends.
//
//   quorvane-child-guard <host pid> <program path> [arguments…]
//
// The host starts the guard in a session of its own, with the program's standard streams and a pipe
// as descriptor 3, on which the guard answers four bytes: 0 once the program runs, else the errno of
// its start. Any other descriptor it was given is closed first, and the program starts with its
// standard streams only. The guard then
// - is a subreaper, so whatever the program starts stays its descendant even in a session of its own;
// - asks the kernel for SIGHUP when its parent goes. That signal comes when the host thread that
//   started it ends too: the guard then still has the host as parent and carries on;
// - ends every descendant when the program ends, when the host asks (SIGTERM) and when the host is
//   gone, then exits with the program's code (128 + the signal when a signal ended it). It kills all
//   it finds in one pass over /proc, with their process groups, and collects them as they end.
// The program itself gets SIGKILL from the kernel if the guard is ever killed outright.
// No Qt and no host library: it starts with every child program, so it has to be small and quick.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr int kReportFd = 3;
constexpr int kStartFailed = 127;
constexpr int kEndedByRequest = 128 + SIGKILL;

void report(int value) {
  ssize_t n;
  do {
    n = ::write(kReportFd, &value, sizeof value);
  } while (n < 0 && errno == EINTR);
  ::close(kReportFd);
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return kStartFailed;
}

// Closes every descriptor from `first` on but `kept`: what the host held without close-on-exec
// (its engine's files and shared memory, sockets, a debugging listener) must not live on here or
// in the program.
void close_descriptors_from(int first, int kept = -1) {
  auto close_range_of = [](int from, int to) {
    if (from > to) return true;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    return ::close_range(static_cast<unsigned>(from), static_cast<unsigned>(to), 0) == 0;
#else
    return false;
#endif
  };
  constexpr int kLast = std::numeric_limits<int>::max();
  const bool closed = kept < first ? close_range_of(first, kLast)
                                   : close_range_of(first, kept - 1) && close_range_of(kept + 1, kLast);
  if (closed) return;

  // Without close_range (an older kernel or C library): the descriptors /proc lists, else every
  // number up to the limit.
  std::vector<int> open;
  if (DIR* fds = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(fds);
    while (dirent* entry = ::readdir(fds)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (*end != '\0' || end == entry->d_name) continue;  // "." and ".."
      if (fd >= first && fd != kept && fd != own) open.push_back(static_cast<int>(fd));
    }
    ::closedir(fds);
  } else {
    rlimit limit{};
    const int last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                         ? static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20))
                         : 1 << 16;
    for (int fd = first; fd < last; ++fd) {
      if (fd != kept) open.push_back(fd);
    }
  }
  for (int fd : open) ::close(fd);
}

struct Process {
  pid_t parent;
  pid_t group;
};

// Every process's parent and process group, read from /proc/<pid>/stat
// ("pid (name) state ppid pgrp …").
std::unordered_map<pid_t, Process> processes() {
  std::unordered_map<pid_t, Process> out;
  DIR* proc = ::opendir("/proc");
  if (!proc) return out;
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    const std::string path = std::string("/proc/") + entry->d_name + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0) continue;
    buffer[n] = '\0';
    const char* close_paren = std::strrchr(buffer, ')');
    if (!close_paren) continue;
    char state = 0;
    long parent = 0, group = 0;
    if (std::sscanf(close_paren + 1, " %c %ld %ld", &state, &parent, &group) == 3)
      out[static_cast<pid_t>(pid)] = {static_cast<pid_t>(parent), static_cast<pid_t>(group)};
  }
  ::closedir(proc);
  return out;
}

// One pass over /proc: SIGKILL to every descendant found, and to their process groups, which also
// reaches what one of them started after the pass read it.
void kill_descendants() {
  const auto all = processes();
  std::unordered_map<pid_t, std::vector<pid_t>> children;
  for (const auto& [pid, process] : all) children[process.parent].push_back(pid);
  const pid_t own_group = ::getpgrp();  // the guard's own: the program's group when it kept it
  std::vector<pid_t> found{::getpid()};
  std::unordered_set<pid_t> groups;
  for (std::size_t i = 0; i < found.size(); ++i) {
    auto it = children.find(found[i]);
    if (it == children.end()) continue;
    for (pid_t child : it->second) {
      found.push_back(child);
      ::kill(child, SIGKILL);
      const pid_t group = all.at(child).group;
      if (group > 1 && group != own_group) groups.insert(group);
    }
  }
  for (pid_t group : groups) ::kill(-group, SIGKILL);
}

// Collects every child that has ended; false once none is left.
bool children_left() {
  for (;;) {
    const pid_t ended = ::waitpid(-1, nullptr, WNOHANG);
    if (ended > 0 || (ended < 0 && errno == EINTR)) continue;
    return ended == 0;
  }
}

// Kills every descendant, then collects them as they end: each killed one comes to the guard (the
// subreaper) when its parent dies. When none ends for a while though some are left, something got
// past the pass (started after it, or slow to end): /proc is read again, less often the longer
// that lasts.
void end_everything() {
  sigset_t child_ended;
  sigemptyset(&child_ended);
  sigaddset(&child_ended, SIGCHLD);  // blocked in main: waited for here
  constexpr long kFirstWaitMs = 50, kLongestWaitMs = 1000;
  long wait_ms = kFirstWaitMs;
  for (;;) {
    kill_descendants();
    for (;;) {
      if (!children_left()) return;
      const timespec wait{wait_ms / 1000, (wait_ms % 1000) * 1'000'000};
      if (::sigtimedwait(&child_ended, nullptr, &wait) < 0 && errno == EAGAIN) break;
      wait_ms = kFirstWaitMs;
    }
    wait_ms = std::min(wait_ms * 2, kLongestWaitMs);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return kStartFailed;
  close_descriptors_from(kReportFd + 1);
  const pid_t host = static_cast<pid_t>(std::strtol(argv[1], nullptr, 10));

  // The signals the guard waits for, blocked before the kernel may send the first of them.
  sigset_t waited, host_mask;
  sigemptyset(&waited);
  for (int sig : {SIGCHLD, SIGHUP, SIGTERM, SIGINT, SIGQUIT}) {
    sigaddset(&waited, sig);
    ::signal(sig, SIG_DFL);
  }
  ::sigprocmask(SIG_BLOCK, &waited, &host_mask);
  ::signal(SIGPIPE, SIG_IGN);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  ::prctl(PR_SET_PDEATHSIG, SIGHUP);
  if (::getppid() != host) {  // the host was gone before the guard could watch it
    report(ECHILD);
    return kStartFailed;
  }
  ::fcntl(kReportFd, F_SETFD, FD_CLOEXEC);

  int exec_failure[2];
  if (::pipe2(exec_failure, O_CLOEXEC) != 0) {
    report(errno);
    return kStartFailed;
  }
  const pid_t guard = ::getpid();
  const pid_t program = ::fork();
  if (program < 0) {
    report(errno);
    return kStartFailed;
  }
  if (program == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != guard) ::_exit(kStartFailed);
    close_descriptors_from(kReportFd, exec_failure[1]);  // the report is the host's, not the program's
    ::signal(SIGPIPE, SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &host_mask, nullptr);
    ::execv(argv[2], argv + 2);
    const int error = errno;
    (void)!::write(exec_failure[1], &error, sizeof error);
    ::_exit(kStartFailed);
  }
  ::close(exec_failure[1]);
  int error = 0;
  ssize_t n;
  do {
    n = ::read(exec_failure[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  ::close(exec_failure[0]);
  if (n == static_cast<ssize_t>(sizeof error)) {
    ::waitpid(program, nullptr, 0);
    report(error);
    return kStartFailed;
  }
  report(0);

  // The standard streams are the program's: a copy held here would keep them open after it ends.
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    ::close(null);
  }

  for (;;) {
    siginfo_t info{};
    const int sig = ::sigwaitinfo(&waited, &info);
    if (sig < 0) continue;
    if (sig == SIGCHLD) {
      int status = 0;
      pid_t ended;
      while ((ended = ::waitpid(-1, &status, WNOHANG)) > 0) {
        if (ended == program) {
          end_everything();
          return exit_code_of(status);
        }
      }
    } else if (sig == SIGHUP && ::getppid() == host) {
      continue;  // only the host thread that started the guard ended
    } else {
      end_everything();
      return kEndedByRequest;
    }
  }
}
