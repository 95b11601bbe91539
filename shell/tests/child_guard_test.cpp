// Child programs end with the host: what a child starts, even in a session of its own, ends when
// the child ends or is stopped, and when the host itself is killed; a host thread that ends takes
// nothing with it. Stand-in programs are small shell scripts that write the pids to watch.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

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
