// quorvane-child-guard: runs one child program of the host so that it, and everything it starts,
// ends with the host however the host ends.
//
//   quorvane-child-guard <host pid> <program path> [arguments…]
//
// The host starts the guard in a session of its own, with the program's standard streams and a pipe
// as descriptor 3, on which the guard answers four bytes: 0 once the program runs, else the errno of
// its start. The guard then
// - is a subreaper, so whatever the program starts stays its descendant even in a session of its own;
// - asks the kernel for SIGHUP when its parent goes. That signal comes when the host thread that
//   started it ends too: the guard then still has the host as parent and carries on;
// - ends every descendant when the program ends, when the host asks (SIGTERM) and when the host is
//   gone, then exits with the program's code (128 + the signal when a signal ended it).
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
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <unordered_map>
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

// The parent of every process, read from /proc/<pid>/stat ("pid (name) state ppid …").
std::unordered_map<pid_t, pid_t> parents() {
  std::unordered_map<pid_t, pid_t> out;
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
    long parent = 0;
    if (std::sscanf(close_paren + 1, " %c %ld", &state, &parent) == 2) out[static_cast<pid_t>(pid)] = static_cast<pid_t>(parent);
  }
  ::closedir(proc);
  return out;
}

void kill_descendants() {
  const auto parent_of = parents();
  std::vector<pid_t> found{::getpid()};
  for (std::size_t i = 0; i < found.size(); ++i) {
    for (const auto& [pid, parent] : parent_of) {
      if (parent == found[i]) found.push_back(pid);
    }
  }
  for (std::size_t i = 1; i < found.size(); ++i) ::kill(found[i], SIGKILL);
}

// Kills every descendant and collects them until none is left. A process started meanwhile by one
// being killed comes to the guard (the subreaper) and is found on the next round.
void end_everything() {
  for (;;) {
    kill_descendants();
    int status = 0;
    const pid_t ended = ::waitpid(-1, &status, 0);
    if (ended < 0 && errno != EINTR) return;  // no child left
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return kStartFailed;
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
