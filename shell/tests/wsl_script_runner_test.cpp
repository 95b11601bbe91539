// The WSL set-up script runner through a stand-in wsl.exe that runs the real runner line under
// /bin/sh: output lines become events, exit codes come back, the script stays off the command line.
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "gateway_test_support.h"
#include "app/commands.h"
#include "gateway/validators.h"
#include "window/app.h"
#include "window/fake_shell.h"
#include "wsl_computer/wsl_computer.h"
#include "wsl_computer/wsl_script_runner.h"

using namespace qv;
using namespace qv::wsl;
using namespace qv::testing_support;

namespace {

// Scripts have to begin with this header; the command test below shows one without it being
// refused.
const std::string kHeader(validators::kSetupScriptHeader);

// Collects the lines of a run with the stream each came from. The sink keeps a pointer to this
// object, so it must outlive the run.
struct Recorded {
  std::mutex lock;
  std::vector<std::pair<std::string, std::string>> lines;
  LineSink sink() {
    return [this](const std::string& stream, const std::string& line) {
      // The lock allows lines to be reported from more than one thread.
      std::lock_guard guard(lock);
      lines.emplace_back(stream, line);
    };
  }
  // Returns one stream's lines in arrival order. It takes no lock, so call it after the run has
  // returned.
  std::vector<std::string> of(const std::string& stream) {
    std::vector<std::string> out;
    for (auto& [s, l] : lines)
      if (s == stream) out.push_back(l);
    return out;
  }
};

class WslRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    install_standin(dir.path(), "wsl.exe");
    env.set("QV_STANDIN_DIR", dir.str())
        .set("PATH", dir.str() + ":" + std::string(std::getenv("PATH")))
        .set("HOME", home.str())
        .set("ENV", std::nullopt);
  }
  TempDir dir, home;
  ScopedEnv env;
};

}  // namespace

TEST(WslLines, CleaningOneLine) {
  EXPECT_EQ(clean_script_line("QV:step 1\r\n"), "QV:step 1");
  // The length of 9 is given because the text contains zero bytes and would otherwise end after
  // the "h". The zeros are dropped wherever they stand, as in two-byte text read as single bytes.
  EXPECT_EQ(clean_script_line(std::string("h\0e\0y\0\r\0\n", 9)), "hey");
  // A byte that isn't valid UTF-8 becomes the three-byte replacement character U+FFFD, so the line
  // can still travel as JSON.
  EXPECT_EQ(clean_script_line("bad \xff byte\n"), "bad \xEF\xBF\xBD byte");
  EXPECT_EQ(clean_script_line("\r\n"), "");
}

TEST_F(WslRunner, LinesBecomeEventsAndTheExitCodeComesBack) {
  // The doubled backslashes leave the escapes for the shell's printf. The output has an empty line
  // that must vanish, zero bytes between letters on the error stream, and a last line without an
  // end that must still be delivered.
  const std::string script = kHeader +
                             "printf 'QV:step one\\r\\n\\r\\nsecond\\n'\n"
                             "printf 'w\\000a\\000r\\000n\\000\\n' >&2\n"
                             "printf 'no line end'\n"
                             "exit 3\n";
  Recorded recorded;
  auto code = run_wsl_script("Ubuntu", script, recorded.sink());
  ASSERT_TRUE(code) << code.error();
  // A script's non-zero exit is a result, not an error; errors are for runs that couldn't start or
  // were stopped.
  EXPECT_EQ(*code, 3);
  // The streams are compared separately because the order between them isn't fixed.
  EXPECT_EQ(recorded.of("stdout"), (std::vector<std::string>{"QV:step one", "second", "no line end"}));
  EXPECT_EQ(recorded.of("stderr"), (std::vector<std::string>{"warn"}));

  auto calls = read_calls(dir.path(), "wsl.exe");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"-d", "Ubuntu", "--exec", "sh", "-lc", kRunnerLine}))
      << "the script travels on standard input only";
}

TEST_F(WslRunner, HeaderOnlyScriptAndLongLines) {
  Recorded recorded;
  auto code = run_wsl_script("Ubuntu", kHeader, recorded.sink());
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0);
  // The header by itself is a valid script and prints nothing.
  EXPECT_TRUE(recorded.lines.empty());

  // A line longer than the read buffer arrives whole.
  auto long_line = run_wsl_script("Ubuntu", kHeader + "head -c 20000 /dev/zero | tr '\\0' x; echo\n", recorded.sink());
  ASSERT_TRUE(long_line);
  // The recorder is shared with the first run, so a count of one relies on that run having
  // recorded nothing.
  ASSERT_EQ(recorded.lines.size(), 1u);
  EXPECT_EQ(recorded.lines[0].second, std::string(20000, 'x'));
}

TEST_F(WslRunner, ALoudLoginBeforeTheInputIsReadDoesNotStall) {
  // wsl.exe prints 1 MiB on both streams before its program even starts reading the script.
  write_scenario(dir.path(), "wsl.exe",
                 "head -c 1048576 /dev/zero | tr '\\0' '\\n'; head -c 1048576 /dev/zero | tr '\\0' '\\n' >&2\n");
  const std::string script = kHeader + "# " + std::string(60000, 'p') + "\necho done\n";
  Recorded recorded;
  auto code = run_wsl_script("Ubuntu", script, recorded.sink());
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0);
  // The million line ends before it are empty lines, which are dropped.
  EXPECT_EQ(recorded.of("stdout"), (std::vector<std::string>{"done"}));
}

TEST_F(WslRunner, TheLimitStopsTheWholeRun) {
  const std::string script = kHeader + "echo $$ > \"" + (dir / "script.pid").string() + "\"\necho started\nsleep 60\n";
  Recorded recorded;
  // The limits are cut to milliseconds so that the 60 s sleep overruns them. The message speaks of
  // ten minutes all the same, because its text is fixed.
  auto code = run_wsl_script("Ubuntu", script, recorded.sink(), {std::chrono::milliseconds(500), std::chrono::milliseconds(50)});
  ASSERT_FALSE(code);
  EXPECT_EQ(code.error(), "The setup took more than ten minutes and was stopped.");
  // The script wrote its own process id before sleeping, so this checks that the shell inside the
  // run ended and not just wsl.exe.
  ASSERT_TRUE(wait_for_file(dir / "script.pid"));
  EXPECT_TRUE(wait_until_gone(std::stoi(read_file(dir / "script.pid"))));
}

// The script backgrounds a process that keeps the output open: the run answers when the script
// ends, and what it left running ends with it.
TEST_F(WslRunner, WhatTheScriptLeftRunningEndsWithIt) {
  const std::string pid_file = (dir / "left.pid").string();
  // The background sleep inherits standard output, so a runner that waited for the output to close
  // would hang for 300 s. $! is that sleep's process id.
  const std::string script = kHeader + "sleep 300 &\necho $! > '" + pid_file + "'\necho finished\nexit 3\n";
  Recorded recorded;
  auto code = run_wsl_script("Ubuntu", script, recorded.sink());
  ASSERT_TRUE(code) << code.error();
  // The exit code is the script's own, unaffected by ending the leftover process.
  EXPECT_EQ(*code, 3);
  EXPECT_EQ(recorded.of("stdout"), (std::vector<std::string>{"finished"}));
  ASSERT_TRUE(wait_for_file(pid_file));
  EXPECT_TRUE(wait_until_gone(std::stoi(read_file(pid_file))));
}

TEST_F(WslRunner, MissingWslExe) {
  env.set("PATH", "/usr/bin:/bin");
  Recorded recorded;
  auto code = run_wsl_script("Ubuntu", kHeader, recorded.sink());
  ASSERT_FALSE(code);
  EXPECT_EQ(code.error(), "Couldn't start wsl.exe: No such file or directory");
}

TEST_F(WslRunner, ThroughTheCommandTable) {
  auto shell = std::make_shared<window::FakeShell>();
  window::App app(shell);
  commands::CommandRegistry registry;
  register_wsl_commands(registry);
  // Returns a future instead of waiting, so two runs can overlap. The promise is shared with the
  // reply callback because this function returns before the answer arrives.
  auto start = [&](Json args) {
    auto answered = std::make_shared<std::promise<commands::Reply>>();
    commands::invoke(app, registry, {"wsl_run_script", "main", std::move(args),
                                     [answered](commands::Reply r) { answered->set_value(r); }, {}});
    return answered->get_future();
  };

  // Checks in order distro, script, run id; nothing runs.
  auto refused = start(Json{{"runId", "bad.id"}, {"distro", "bad name"}, {"script", "echo hi"}}).get();
  ASSERT_TRUE(refused.is_error());
  EXPECT_EQ(refused.error(), "That isn't a WSL distro name.");
  // The first request had all three fields wrong. Correcting one at a time shows which check
  // answers next.
  EXPECT_EQ(start(Json{{"runId", "bad.id"}, {"distro", "Ubuntu"}, {"script", "echo hi"}}).get().error(),
            "That isn't a Quorvane setup script.");
  EXPECT_EQ(start(Json{{"runId", "bad.id"}, {"distro", "Ubuntu"}, {"script", kHeader}}).get().error(), "Bad run id.");
  // No call log exists, so the refused requests never reached wsl.exe.
  EXPECT_FALSE(std::filesystem::exists(dir / "wsl.exe.calls"));

  // Two overlapping runs: each line event carries its own run id.
  auto script_for = [&](const std::string& word) {
    // The pauses stretch each run to about 150 ms, so that the two overlap.
    return kHeader + "for i in 1 2 3; do echo " + word + "$i; sleep 0.05; done\nexit 4\n";
  };
  // Both are started before either is waited for.
  auto a = start(Json{{"runId", "wsl-a"}, {"distro", "Ubuntu"}, {"script", script_for("alpha")}});
  auto b = start(Json{{"runId", "wsl-b"}, {"distro", "Debian"}, {"script", script_for("beta")}});
  auto reply_a = a.get(), reply_b = b.get();
  ASSERT_TRUE(reply_a.is_value()) << reply_a.error();
  EXPECT_EQ(reply_a.value(), 4);
  EXPECT_EQ(reply_b.value(), 4);

  // Lines of the two runs may interleave in any order, so they are grouped by run id first; within
  // one run the order must hold.
  std::map<std::string, std::vector<std::string>> by_run;
  for (const auto& e : shell->emitted) {
    EXPECT_EQ(e.target, "*");
    EXPECT_EQ(e.event, "wsl-script:line");
    EXPECT_EQ(e.payload["stream"], "stdout");
    by_run[e.payload["runId"].get<std::string>()].push_back(e.payload["line"].get<std::string>());
  }
  EXPECT_EQ(by_run["wsl-a"], (std::vector<std::string>{"alpha1", "alpha2", "alpha3"}));
  EXPECT_EQ(by_run["wsl-b"], (std::vector<std::string>{"beta1", "beta2", "beta3"}));
}
