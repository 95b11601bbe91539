// Child programs end with the host: what a child starts, even in a session of its own, ends when
// the child ends or is stopped, and when the host itself is killed; a host thread that ends takes
// nothing with it. A child gets its standard streams and none of the host's other descriptors.
// Stand-in programs are small shell scripts that write the pids to watch.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <iterator>
#include <set>

#include "gateway_test_support.h"
#include "platform/child_process.h"
#include "platform/pipe_reader.h"

extern char** environ;

using namespace qv;
using namespace qv::testing_support;

namespace {

// Starts a shell script with the pid files' folder as $D.
std::unique_ptr<platform::ChildProcess> start_script(const TempDir& dir, const std::string& script,
                                                     std::string* error = nullptr) {
  platform::ChildSpec spec;
  spec.program = "sh";
  spec.args = {"-c", script};
  spec.env_overrides["D"] = dir.str();
  spec.out = platform::ChildStdio::Pipe;
  std::string ignored;
  return platform::ChildProcess::start(spec, error ? error : &ignored);
}

// Starts a sleeper in a session of its own, out of its parent's process group, and waits for it.
const char* kSessionSleeper =
    R"(setsid sh -c 'echo $$ > "$D/session.pid"; exec sleep 300' & while [ ! -s "$D/session.pid" ]; do sleep 0.05; done; )";

pid_t pid_in(const TempDir& dir, const std::string& file) {
  if (!wait_for_file(dir / file)) return -1;
  for (int i = 0; i < 100 && read_file(dir / file).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return static_cast<pid_t>(std::stol(read_file(dir / file)));
}

TEST(ChildGuard, LiesBesideTheProgram) {
  // Tests that start children would otherwise pass without the guard they are about.
  EXPECT_TRUE(platform::child_guard_path().has_value());
}

TEST(ChildGuard, WhatAChildStartedEndsWhenItEnds) {
  TempDir dir;
  auto child = start_script(dir, std::string(kSessionSleeper) + "echo done; exit 7");
  ASSERT_TRUE(child);
  platform::PipeReader out(child->take_stdout());
  EXPECT_EQ(child->wait(), 7) << "the program's own exit code";
  const pid_t session = pid_in(dir, "session.pid");
  ASSERT_GT(session, 0);
  EXPECT_FALSE(process_alive(session)) << "a process in a session of its own outlived the child";
  ::kill(session, SIGKILL);
  EXPECT_EQ(out.finish_by(std::chrono::steady_clock::now() + std::chrono::seconds(10)), "done\n")
      << "its output closes with it";
}

TEST(ChildGuard, StoppingAChildEndsAllItStarted) {
  TempDir dir;
  auto child = start_script(dir, std::string(kSessionSleeper) + R"(sleep 300 & echo $! > "$D/group.pid"; wait)");
  ASSERT_TRUE(child);
  const pid_t session = pid_in(dir, "session.pid");
  const pid_t group = pid_in(dir, "group.pid");
  ASSERT_GT(session, 0);
  ASSERT_GT(group, 0);
  child->kill_group();
  EXPECT_EQ(child->wait(), 128 + SIGKILL);
  EXPECT_TRUE(wait_until_gone(session));
  EXPECT_TRUE(wait_until_gone(group));
}

TEST(ChildGuard, ExitCodesAndStartFailuresAreThePrograms) {
  TempDir dir;
  auto signalled = start_script(dir, "kill -TERM $$");
  ASSERT_TRUE(signalled);
  EXPECT_EQ(signalled->wait(), 128 + SIGTERM);

  platform::ChildSpec missing;
  missing.program = (dir / "no-such-program").string();
  std::string error;
  EXPECT_FALSE(platform::ChildProcess::start(missing, &error));
  EXPECT_EQ(error, "No such file or directory");
  missing.program = "qv-no-such-program-on-path";
  EXPECT_FALSE(platform::ChildProcess::start(missing, &error));
  EXPECT_EQ(error, "No such file or directory");
}

// The kernel tells the guard when the thread that started it ends; the child lives on.
TEST(ChildGuard, AChildOutlivesTheHostThreadThatStartedIt) {
  TempDir dir;
  std::unique_ptr<platform::ChildProcess> child;
  std::thread([&] { child = start_script(dir, R"(echo $$ > "$D/child.pid"; exec sleep 300)"); }).join();
  ASSERT_TRUE(child);
  const pid_t program = pid_in(dir, "child.pid");
  ASSERT_GT(program, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(process_alive(program));
  EXPECT_EQ(child->poll().state, platform::ChildPoll::State::Running);
  child->kill_group();
  child->wait();
  EXPECT_TRUE(wait_until_gone(program));
}

// The descriptors a process has open, by number.
std::set<int> open_descriptors(pid_t pid) {
  std::set<int> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
    out.insert(std::stoi(entry.path().filename().string()));
  return out;
}

// Descriptors held open without close-on-exec, as the web engine and libraries hold theirs: a
// file, a pipe, shared memory and a listening socket.
class HeldDescriptors {
 public:
  HeldDescriptors() {
    fds_.push_back(::open("/dev/null", O_RDONLY));
    int pipe_ends[2] = {-1, -1};
    if (::pipe(pipe_ends) == 0) fds_.insert(fds_.end(), {pipe_ends[0], pipe_ends[1]});
    fds_.push_back(::memfd_create("qv-held", 0));
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) ::listen(listener, 1);
    fds_.push_back(listener);
  }
  ~HeldDescriptors() {
    for (int fd : fds_) ::close(fd);
  }
  bool all_open_without_close_on_exec() const {
    for (int fd : fds_) {
      if (fd < 0 || ::fcntl(fd, F_GETFD) != 0) return false;
    }
    return fds_.size() == 5;
  }

 private:
  std::vector<int> fds_;
};

// A child started the host's way has its standard streams and nothing else of the host's, whatever
// the host holds open; under the guard, the guard itself keeps none either.
TEST(ChildDescriptors, AChildGetsItsStandardStreamsOnly) {
  HeldDescriptors held;
  ASSERT_TRUE(held.all_open_without_close_on_exec());
  struct Case {
    const char* what;
    bool outlives_host;
  };
  for (const Case& c : {Case{"under the guard", false}, Case{"outliving the host", true}}) {
    platform::ChildSpec spec;
    spec.program = "sh";
    // The shell lists its own descriptors; "read" waits for the test to look at the guard's.
    spec.args = {"-c", "ls /proc/$$/fd; read line"};
    spec.outlives_host = c.outlives_host;
    spec.in = platform::ChildStdio::Pipe;
    spec.out = platform::ChildStdio::Pipe;
    spec.err = platform::ChildStdio::Pipe;
    std::string error;
    auto child = platform::ChildProcess::start(spec, &error);
    ASSERT_TRUE(child) << c.what << ": " << error;
    const int in = child->take_stdin();
    platform::PipeReader out(child->take_stdout());
    platform::PipeReader err(child->take_stderr());
    if (!c.outlives_host) {
      std::set<int> guards;
      for (int i = 0; i < 200 && (guards = open_descriptors(child->pid())) != std::set<int>{0, 1, 2}; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_EQ(guards, (std::set<int>{0, 1, 2})) << c.what << ": the guard's own";
    }
    EXPECT_EQ(platform::write_all_and_close(in, "\n"), std::nullopt);
    EXPECT_EQ(child->wait(), 0) << c.what;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    EXPECT_EQ(out.finish_by(deadline), std::string("0\n1\n2\n")) << c.what;
    EXPECT_EQ(err.finish_by(deadline), std::string()) << c.what;
  }
}

// A run that leaves hundreds of processes behind, each in a session of its own: the guard ends
// them all at once and exits, whether the program ends or the host stops the run.
TEST(ChildGuard, EndsHundredsOfDescendants) {
  constexpr int kDescendants = 300;
  struct Case {
    const char* what;
    const char* then;
    int exit_code;
    bool stopped;
  };
  const Case cases[] = {{"the program ends", "exit 3", 3, false},
                        {"the host stops the run", "sleep 300", 128 + SIGKILL, true}};
  for (const Case& c : cases) {
    TempDir dir;
    auto child = start_script(dir, "i=0; while [ $i -lt " + std::to_string(kDescendants) +
                                       R"( ]; do setsid sleep 300 & echo $! >> "$D/pids"; i=$((i + 1)); done; )" +
                                       R"(echo > "$D/started"; )" + c.then);
    ASSERT_TRUE(child) << c.what;
    ASSERT_TRUE(wait_for_file(dir / "started")) << c.what;
    if (c.stopped) child->kill_group();
    // Within the test's own limit, however slow the machine.
    auto poll = child->poll();
    for (int i = 0; i < 2400 && poll.state == platform::ChildPoll::State::Running; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      poll = child->poll();
    }
    ASSERT_EQ(poll.state, platform::ChildPoll::State::Exited) << c.what << ": the guard is still running";
    EXPECT_EQ(poll.exit_code, c.exit_code) << c.what;

    std::vector<pid_t> pids;
    std::istringstream lines(read_file(dir / "pids"));
    for (std::string line; std::getline(lines, line);) pids.push_back(static_cast<pid_t>(std::stol(line)));
    EXPECT_EQ(pids.size(), static_cast<std::size_t>(kDescendants)) << c.what;
    std::vector<pid_t> left;
    std::copy_if(pids.begin(), pids.end(), std::back_inserter(left), process_alive);
    EXPECT_EQ(left.size(), 0u) << c.what << ": descendants outlived the guard";
    for (pid_t pid : left) ::kill(pid, SIGKILL);
  }
}

// The stand-in host: this test program itself, holding a child until it is killed.
TEST(ChildGuard, HostStandIn) {
  const char* dir = std::getenv("QV_GUARD_HOST_DIR");
  if (!dir) GTEST_SKIP() << "run by KilledHostTakesItsChildrenAlong";
  platform::ChildSpec spec;
  spec.program = "sh";
  spec.args = {"-c", std::string(kSessionSleeper) + R"(echo $$ > "$D/child.pid"; sleep 300)"};
  spec.env_overrides["D"] = dir;
  std::string error;
  auto child = platform::ChildProcess::start(spec, &error);
  ASSERT_TRUE(child) << error;
  std::this_thread::sleep_for(std::chrono::seconds(300));
}

TEST(ChildGuard, AKilledHostTakesItsChildrenAlong) {
  TempDir dir;
  ScopedEnv env;
  env.set("QV_GUARD_HOST_DIR", dir.str());
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args{self, "--gtest_filter=ChildGuard.HostStandIn"};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t host = -1;
  ASSERT_EQ(posix_spawn(&host, self.c_str(), nullptr, nullptr, argv.data(), environ), 0);

  const pid_t program = pid_in(dir, "child.pid");
  const pid_t session = pid_in(dir, "session.pid");
  ::kill(host, SIGKILL);
  ::waitpid(host, nullptr, 0);
  ASSERT_GT(program, 0);
  ASSERT_GT(session, 0);
  EXPECT_TRUE(wait_until_gone(program)) << "the child outlived the killed host";
  EXPECT_TRUE(wait_until_gone(session)) << "what the child started outlived the killed host";
  ::kill(program, SIGKILL);
  ::kill(session, SIGKILL);
}

}  // namespace
