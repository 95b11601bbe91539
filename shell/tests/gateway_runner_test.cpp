// The gateway sidecar runner: reading its answer, choosing the failure sentence, and the run itself
// through the stand-in sidecar (big output, a hang past the limit, a missing or unstartable sidecar).
#include <gtest/gtest.h>

#include "gateway_test_support.h"
#include "gateway/gateway_answer.h"
#include "gateway/gateway_runner.h"
#include "platform/child_process.h"

#include <future>

using namespace qv;
using namespace qv::gateway;
using namespace qv::testing_support;

namespace {

const char* kName = "quorvane-gateway";

class GatewayRun : public ::testing::Test {
 protected:
  void SetUp() override {
    install_standin(dir.path(), kName);
    env.set("QV_STANDIN_DIR", dir.str());
  }
  // Builds a fresh runner for each call, so a test can choose its own limit. The default of 60
  // seconds is far shorter than the 300-second sleeps used below, so a run that wrongly waited for
  // one of them would fail instead of passing late.
  GatewayRunner runner(std::chrono::milliseconds limit = std::chrono::seconds(60)) const {
    return GatewayRunner(RunnerConfig{dir.str(), limit, std::chrono::milliseconds(50)});
  }
  // Overwrites the previous scenario, which lets one test change the sidecar's behaviour between
  // two runs.
  void scenario(const std::string& bash) const { write_scenario(dir.path(), kName, bash); }

  // Members are destroyed in reverse order: the environment is restored first, then the folder is
  // deleted.
  TempDir dir;
  ScopedEnv env;
};

// What the caller gets: the JSON text of the answer, or "error: " and the sentence.
std::string shown(const Result<Json>& result) {
  // A success without an answer holds a JSON null and dumps as "null", so it stays distinct from a
  // failure, which starts with "error: ".
  return result ? result->dump() : "error: " + result.error();
}

}  // namespace

TEST(GatewayAnswer, AnswerAndFailureSentenceFromTheOutput) {
  struct Case {
    const char* what;
    int code;
    std::string out, err, expected;
  };
  // With exit code 0 the rows expect the last usable JSON, or null; with other codes they expect a
  // sentence. The several-line row needs the output parsed as a whole, since none of its lines is
  // an object by itself. For code 2 with {"error":5}, the error isn't a string, so stderr decides:
  // its trailing blank lines are skipped and "  last one " is trimmed to "last one". Only when
  // stderr has nothing either does the exit code appear.
  const Case cases[] = {
      {"pretty-printed JSON over several lines", 0, "\n{\n  \"a\": 1,\n  \"b\": [2]\n}\n\n", "", R"({"a":1,"b":[2]})"},
      {"log lines, then the answer", 0, "starting\nconnected to x\n{\"ok\":true}\n  \n", "", R"({"ok":true})"},
      {"two JSON lines: the later wins", 0, "{\"n\":1}\n{\"n\":2}\n", "", R"({"n":2})"},
      {"a later line that doesn't parse is skipped", 0, "{\"n\":1}\n{broken\n", "", R"({"n":1})"},
      {"CR LF line ends", 0, "log\r\n{\"n\":3}\r\n", "", R"({"n":3})"},
      {"a bare scalar on a line is no answer", 0, "log\n42\n", "", "null"},
      {"nothing printed", 0, "", "", "null"},
      {"unparsable output", 0, "all good\n", "", "null"},
      {"the answer's error string wins", 2, "{\"error\":\"Token rejected.\"}\n", "stderr line\n", "error: Token rejected."},
      {"an empty error string is used as it is", 2, "{\"error\":\"\"}", "stderr line", "error: "},
      {"error not a string: last stderr line", 2, "{\"error\":5}", "first\n  last one \n\n \n", "error: last one"},
      {"no answer: last stderr line", 1, "", "warming up\r\nno such server\r\n", "error: no such server"},
      {"nothing at all: the exit code", 5, "", "", "error: The gateway stopped (exit code: 5)."},
      {"invalid UTF-8 on both streams counts as empty", 3, "{\"error\":\"x\"}\xff", "bad \xc3\x28", "error: The gateway stopped (exit code: 3)."},
      {"invalid UTF-8 with exit 0 is no answer", 0, "\xff{\"a\":1}", "", "null"},
      {"a code with the highest bit set is written in hex", static_cast<int>(0xC0000005u), "", "",
       "error: The gateway stopped (exit code: 0xc0000005)."},
  };
  // The row's description is printed on a mismatch, because all rows share this one line.
  for (const auto& c : cases) EXPECT_EQ(shown(gateway_outcome(c.code, c.out, c.err)), c.expected) << c.what;
}

TEST(GatewayAnswer, TrimsUnicodeWhiteSpace) {
  // The bytes are U+00A0, U+3000 and a plain space in front, then U+0085 and a line feed behind. A
  // trim that knew only ASCII white space would leave most of them in place.
  EXPECT_EQ(trim_white_space("\xC2\xA0\xE3\x80\x80 {\"a\":1}\xC2\x85\n"), "{\"a\":1}");
  EXPECT_EQ(trim_white_space(" \t "), "");
  // The invalid byte 0xFF becomes U+FFFD (EF BF BD) and its neighbours survive. This differs from
  // gateway_outcome, where one invalid byte makes the whole stream count as empty.
  EXPECT_EQ(utf8_lossy("a\xffz"), "a\xEF\xBF\xBDz");
}

TEST_F(GatewayRun, PassesArgumentsOneByOneAndReadsTheAnswer) {
  // The scenario reports its argument count: 3 proves that "two words" arrived as one argument,
  // where splitting on spaces would give 4.
  scenario(R"(echo "log line"; printf '{"args":%d}\n' "$#")");
  auto result = runner().run({"status", "two words", "--json"});
  EXPECT_EQ(shown(result), R"({"args":3})");
  auto calls = read_calls(dir.path(), kName);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"status", "two words", "--json"}));
  EXPECT_EQ(read_file(dir / "quorvane-gateway.stdin.0"), "") << "input is the null device";
}

TEST_F(GatewayRun, WritesTheInputToTheSidecar) {
  // The token goes through standard input and stays out of the argument list. No scenario is
  // written here, so the run succeeds without an answer and shows as "null".
  auto result = runner().run({"connect", "--token-stdin", "--json"}, std::string("qc_secret\n"));
  EXPECT_EQ(shown(result), "null");
  EXPECT_EQ(read_file(dir / "quorvane-gateway.stdin.0"), "qc_secret\n");
}

TEST_F(GatewayRun, FailureSentencesFromARealRun) {
  // Both streams carry text, and the answer's own error string has to win over stderr.
  scenario(R"(echo '{"error":"That token was revoked."}'; echo "ignored" >&2; exit 7)");
  EXPECT_EQ(shown(runner().run({"status", "--json"})), "error: That token was revoked.");
  scenario("exit 9");
  EXPECT_EQ(shown(runner().run({"status", "--json"})), "error: The gateway stopped (exit code: 9).");
}

TEST_F(GatewayRun, ChildGetsTheToolSearchPath) {
  TempDir home;
  // This is the one tool folder created under the temporary HOME. The expected value shows that it
  // is appended after the existing PATH entries, so those keep precedence.
  std::filesystem::create_directories(home / ".local/bin");
  // NVM_SYMLINK is unset so that a value from the machine running the test can't influence the
  // result.
  env.set("HOME", home.str()).set("PATH", "/usr/bin:/bin").set("NVM_SYMLINK", std::nullopt);
  scenario(R"(printf '{"path":"%s"}\n' "$PATH")");
  auto result = runner().run({"status", "--json"});
  // Stops here on a failure, since the next line dereferences the result.
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["path"], "/usr/bin:/bin:" + (home / ".local/bin").string());
}

TEST_F(GatewayRun, FourMebibytesOnBothStreamsDoNotStall) {
  scenario(R"(head -c 4194304 /dev/zero | tr '\0' e >&2; head -c 4194304 /dev/zero | tr '\0' o; echo; echo '{"done":true}')");
  EXPECT_EQ(shown(runner().run({"status", "--json"})), R"({"done":true})");
}

// A sidecar that exits while something it started still holds its output open: the answer comes
// when the sidecar ends, and what it started ends with it, in its group or in a session of its own.
TEST_F(GatewayRun, WhatTheSidecarLeftRunningEndsWithIt) {
  const std::string pid_file = (dir / "left.pid").string();
  // The background sleep inherits the sidecar's output, so end-of-file doesn't come when the
  // sidecar exits. The runner has to go by the exit itself, or this run would last until its
  // limit.
  scenario("sleep 300 & echo $! > '" + pid_file + "'; echo '{\"ok\":true}'; exit 0");
  EXPECT_EQ(shown(runner().run({"status", "--json"})), R"({"ok":true})");
  ASSERT_TRUE(wait_for_file(pid_file));
  EXPECT_TRUE(wait_until_gone(std::stoi(read_file(pid_file)))) << "the sidecar's group ended with it";

  // The inner sh receives this path as $0, and exec keeps the shell's pid, so the number in the
  // file is that of the sleep. The loop tests with -s, which waits for content and not merely for
  // the file to exist.
  const std::string away_file = (dir / "away.pid").string();
  // The process has left the group (it writes its pid once it has) before the sidecar answers.
  scenario("setsid sh -c 'echo $$ > \"$0\"; exec sleep 300' '" + away_file + "' & while [ ! -s '" + away_file +
           "' ]; do sleep 0.05; done; echo '{\"ok\":true}'; exit 0");
  auto answered = runner(std::chrono::seconds(20)).run({"status", "--json"});
  ASSERT_TRUE(wait_for_file(away_file));
  const pid_t away = std::stoi(read_file(away_file));
  // Checked once without waiting, unlike the group case above: the process must already be gone
  // when run() returns.
  EXPECT_FALSE(process_alive(away)) << "a process in a session of its own outlived the sidecar";
  ::kill(away, SIGKILL);
  EXPECT_EQ(shown(answered), R"({"ok":true})");
}

// At exit a run in progress is ended at once, with the sidecar's whole group.
TEST_F(GatewayRun, ExitEndsARunInProgress) {
  const std::string pid_file = (dir / "run.pid").string();
  scenario("echo $$ > '" + pid_file + "'; sleep 300");
  // run() blocks until the sidecar ends, so it needs a thread of its own while this one asks for
  // the shutdown.
  auto running = std::async(std::launch::async, [&] { return runner().run({"status", "--json"}); });
  // The pid file proves that the sidecar has started; without this wait the shutdown could come
  // before there was a run to end.
  ASSERT_TRUE(wait_for_file(pid_file));
  platform::end_running_children();
  // The result is collected before the resume call, so nothing is resumed while the run is still
  // finishing.
  auto result = running.get();
  platform::resume_running_children();
  EXPECT_EQ(shown(result), "error: Quorvane is closing.");
  EXPECT_TRUE(wait_until_gone(std::stoi(read_file(pid_file))));
}

TEST_F(GatewayRun, AHangIsKilledWithEverythingItStarted) {
  // Sets up three processes to kill: the sidecar, a child in its group, and one that setsid moved
  // to a session of its own. The final wait keeps the sidecar itself alive past the limit.
  scenario(R"(echo $$ > "$QV_STANDIN_DIR/gateway.pid"; sleep 300 & echo $! > "$QV_STANDIN_DIR/sleeper.pid"
    setsid sh -c 'echo $$ > "$QV_STANDIN_DIR/session.pid"; exec sleep 300' & wait)");
  // (A limit long enough for the stand-in to write its pids on a busy machine.)
  auto result = runner(std::chrono::seconds(3)).run({"status", "--json"});
  // The sentence has fixed wording and says a minute even though the limit here is three seconds.
  EXPECT_EQ(shown(result), "error: The gateway didn't answer within a minute.");
  for (const char* file : {"gateway.pid", "sleeper.pid", "session.pid"}) {
    std::string pid = read_file(dir / file);
    // An empty pid would make std::stoi throw, so the test stops with the file's name instead.
    ASSERT_FALSE(pid.empty()) << file;
    EXPECT_TRUE(wait_until_gone(std::stoi(pid))) << file << " survived";
  }
}

TEST_F(GatewayRun, MissingSidecarRunsNothing) {
  TempDir empty;
  GatewayRunner missing(RunnerConfig{empty.str()});
  EXPECT_FALSE(missing.exe_path());
  EXPECT_EQ(shown(missing.run({"status", "--json"})), "error: This build of Quorvane doesn't include the gateway.");
  // Without a sidecar the object has the one key, with no status, service or error beside it.
  EXPECT_EQ(missing.status_json(true).dump(), R"({"available":false})");
}

TEST_F(GatewayRun, SidecarThatCannotStart) {
  // Dropping every permission and giving back only the owner's read leaves a file that is found
  // but can't be executed, which separates this failure from an absent sidecar.
  std::filesystem::permissions(dir / kName, std::filesystem::perms::all, std::filesystem::perm_options::remove);
  std::filesystem::permissions(dir / kName, std::filesystem::perms::owner_read, std::filesystem::perm_options::add);
  auto result = runner().run({"status", "--json"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Couldn't start the gateway: Permission denied");
}

TEST_F(GatewayRun, StatusObjectRunsBothReadsInOrder) {
  // "$*" joins the arguments with spaces, so one scenario can answer both reads.
  scenario(R"(case "$*" in
    "status --json") echo '{"connections":[{"server":"https://a"}]}' ;;
    "service status --json") echo '{"installed":true,"running":false}' ;;
  esac)");
  // The argument of status_json comes back as managesService; it is true here and false in the
  // failing case below.
  EXPECT_EQ(runner().status_json(true).dump(),
            R"({"available":true,"status":{"connections":[{"server":"https://a"}]},)"
            R"("service":{"installed":true,"running":false},"managesService":true,"error":null})");
  EXPECT_EQ(read_calls(dir.path(), kName),
            (std::vector<std::vector<std::string>>{{"status", "--json"}, {"service", "status", "--json"}}));

  // A failed status read keeps its sentence; a failed service read only its null.
  scenario(R"(echo "not configured" >&2; exit 1)");
  // The scenario fails whatever it is asked, yet error holds a single sentence, the one from the
  // status read.
  EXPECT_EQ(runner().status_json(false).dump(),
            R"({"available":true,"status":null,"service":null,"managesService":false,"error":"not configured"})");
}
