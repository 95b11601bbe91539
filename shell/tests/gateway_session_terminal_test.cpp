// Opening an agent's session in a terminal: the checks, the command lines for both runtimes and
// modes, Windows Terminal first and the command processor as the fallback.
#include <gtest/gtest.h>

#include "gateway_test_support.h"
#include "gateway/agent_session.h"

using namespace qv;
using namespace qv::sessions;
using namespace qv::testing_support;

namespace {

const std::string kId = "0f3e2a1b-4c5d-6e7f-8091-a2b3c4d5e6f7";

class SessionTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(bin / "");
    env.set("QV_STANDIN_DIR", dir.str()).set("PATH", bin.string() + ":/usr/bin:/bin").set("HOME", dir.str());
  }
  std::string open(const std::string& mode, const std::string& cwd, std::optional<std::string> runtime = {},
                   const std::string& session = kId) {
    auto result = open_session_terminal(mode, session, cwd, runtime);
    // Success and failure become one string, so a table row can name either outcome.
    return result ? "opened" : result.error();
  }
  std::vector<std::string> only_call_of(const std::string& program) {
    // The terminal is started detached and may still be on its way when open() returns, so the log
    // has to be waited for.
    EXPECT_TRUE(wait_for_file(dir / (program + ".calls"))) << program << " never ran";
    auto calls = read_calls(dir.path(), program);
    // Anything but exactly one call gives an empty list, which can't equal the expected arguments,
    // so a double start fails the test too.
    return calls.size() == 1 ? calls[0] : std::vector<std::string>{};
  }

  TempDir dir, work;
  // Built from dir, which must therefore be declared before it.
  std::filesystem::path bin = dir / "bin";
  ScopedEnv env;
};

}  // namespace

TEST(SessionCommands, ByRuntimeAndMode) {
  using Args = std::vector<std::string>;
  struct Case {
    std::optional<std::string> runtime;
    std::string mode;
    std::optional<std::string> program;
    Args args;
  };
  const Case cases[] = {
      {std::nullopt, "resume", "claude", {"--resume", kId}},
      {"claude-code", "attach", "claude", {"attach", kId}},
      {"codex", "resume", "codex", {"resume", kId}},
      {"codex", "attach", "codex", {"resume", "--remote", "unix://", kId}},
      {std::nullopt, "Resume", std::nullopt, {}},
      {"Codex", "resume", std::nullopt, {}},
      {"aider", "attach", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    auto command = session_command(c.runtime, c.mode, kId);
    ASSERT_EQ(command.has_value(), c.program.has_value()) << c.mode;
    // Rows that expect no command end here; the assertion above has already established that both
    // sides agree, so the dereferences below have a value.
    if (!command) continue;
    EXPECT_EQ(command->program, *c.program);
    EXPECT_EQ(command->args, c.args);
  }
  EXPECT_EQ(terminal_title({"codex", {}}), "Codex");
  EXPECT_EQ(terminal_title({"claude", {}}), "Claude Code");
}

TEST_F(SessionTerminal, ChecksInOrder) {
  const std::string folder = work.str();
  const std::filesystem::path amp = work / "a&b";
  // The folder has to exist, or the request would be refused for a folder that isn't there before
  // its name was looked at.
  std::filesystem::create_directories(amp);
  struct Case {
    std::string session, mode, cwd;
    std::optional<std::string> runtime;
    std::string expected;
  };
  // Rows with several faults fix the order: "abc def" with "Resume" and "relative" is wrong three
  // times and gets the id's sentence, and with a valid id the mode's sentence comes next. The ids
  // probe the limits: 5 characters are too few, 37 too many, and "g" isn't a hex digit. The
  // runtime "claude" is refused because that is the program's name; the runtime is called
  // "claude-code".
  const Case cases[] = {
      {"abcde", "resume", folder, {}, "That isn't a session id."},
      {std::string(37, 'a'), "resume", folder, {}, "That isn't a session id."},
      {"abcdeg", "resume", folder, {}, "That isn't a session id."},
      {"--dead-beef", "resume", folder, {}, "That isn't a session id."},  // would read as an option
      {"-abcdef-0123", "attach", folder, {}, "That isn't a session id."},
      {"abc def", "Resume", "relative", {}, "That isn't a session id."},
      {kId, "Resume", "relative", {}, "Unknown way to open the session."},
      {kId, "resume", folder, "claude", "Unknown way to open the session."},
      {kId, "resume", "work/repo", {}, "The session's folder isn't on this computer."},
      {kId, "resume", folder + "/missing", {}, "The session's folder isn't on this computer."},
      {kId, "resume", folder + "/\x01x", {}, "The session's folder isn't on this computer."},
      {kId, "resume", "", {}, "The session's folder isn't on this computer."},
      {kId, "resume", amp.string(), {}, "That folder's name can't be passed to a Windows terminal. Copy the command instead."},
  };
  for (const auto& c : cases) EXPECT_EQ(open(c.mode, c.cwd, c.runtime, c.session), c.expected) << c.session << " " << c.cwd;
  EXPECT_FALSE(std::filesystem::exists(dir / "cmd.calls"));

  // Tries each character by itself in a folder that exists, so the refusal can only be about the
  // name. check_session_request is called directly, which keeps any terminal from being started.
  for (char special : std::string("\"%!^&|<>;")) {
    const std::string odd = folder + "/x" + special;
    std::filesystem::create_directories(odd);
    auto check = check_session_request("resume", kId, odd, std::nullopt);
    ASSERT_FALSE(check) << special;
    EXPECT_EQ(check.error(), kFolderNotPassable) << special;
  }
  // Six characters is the shortest id accepted, one more than the refused "abcde", and capital hex
  // digits count.
  EXPECT_TRUE(check_session_request("resume", std::string(6, 'A'), folder, std::nullopt));
}

TEST_F(SessionTerminal, WindowsTerminalFirst) {
  install_standin(bin, "wt.exe");
  install_standin(bin, "cmd");
  EXPECT_EQ(open("attach", work.str()), "opened");
  // Windows Terminal receives the folder and each part of the command as separate arguments, so no
  // quoting is needed here.
  EXPECT_EQ(only_call_of("wt.exe"),
            (std::vector<std::string>{"-d", work.str(), "cmd", "/k", "claude", "attach", kId}));
  // Both programs are installed, so the absent log shows that cmd is a fallback and isn't started
  // as well.
  EXPECT_FALSE(std::filesystem::exists(dir / "cmd.calls"));
}

TEST_F(SessionTerminal, CommandProcessorWhenThereIsNoWindowsTerminal) {
  install_standin(bin, "cmd");
  EXPECT_EQ(open("attach", work.str(), "codex"), "opened");
  // The whole line reaches cmd as a single argument. The quoted title has to stand before /D,
  // because start takes its first quoted argument as the window title; the folder is quoted so
  // that a space wouldn't split it.
  EXPECT_EQ(only_call_of("cmd"), (std::vector<std::string>{"/c start \"Codex\" /D \"" + work.str() +
                                                           "\" cmd /k codex resume --remote unix:// " + kId}));
}

TEST_F(SessionTerminal, AWindowsTerminalThatCannotStartFallsBack) {
  // An entry named wt.exe that can't be run: found, fails to start, and the fallback opens.
  write_file(bin / "wt.exe", "not a program");
  install_standin(bin, "cmd");
  // The failed first attempt isn't reported, since the fallback did open a terminal.
  EXPECT_EQ(open("resume", work.str()), "opened");
  EXPECT_EQ(only_call_of("cmd"),
            (std::vector<std::string>{"/c start \"Claude Code\" /D \"" + work.str() + "\" cmd /k claude --resume " + kId}));
}

TEST_F(SessionTerminal, NoTerminalAtAll) {
  env.set("PATH", bin.string());
  EXPECT_EQ(open("resume", work.str()), "Couldn't open a terminal: No such file or directory");
}
