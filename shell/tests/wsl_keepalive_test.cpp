// WSL keep-alive: holds with their idle children and the "wsl-keepalive.json" file, the exit and
// start-up steps, and the logon task's schtasks command lines.
#include <gtest/gtest.h>

#include <future>

#include "gateway_test_support.h"
#include "app/commands.h"
#include "platform/child_process.h"
#include "window/app.h"
#include "window/fake_shell.h"
#include "wsl_computer/keepalive.h"
#include "wsl_computer/wsl_computer.h"

using namespace qv;
using namespace qv::wsl;
using namespace qv::testing_support;
using Calls = std::vector<std::vector<std::string>>;

namespace {

const std::vector<std::string> kIdleChild{"-d", "Ubuntu", "--exec", "sh", "-c", "exec sleep infinity"};

class Keepalive : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"wsl.exe", "schtasks"}) install_standin(dir.path(), name);
    env.set("QV_STANDIN_DIR", dir.str())
        .set("PATH", dir.str() + ":" + std::string(std::getenv("PATH")))
        .set("XDG_CONFIG_HOME", config.str())
        .set("SystemRoot", std::nullopt)
        .set("windir", std::nullopt);
  }
  // Runs even after a failed assertion, so no idle child outlives its test.
  void TearDown() override { release_all(holds); }

  // Runs blocking work right here; the program hands it to the blocking pool.
  static Result<std::string> here(const std::function<Result<std::string>()>& work) { return work(); }
  Result<Json> act(const std::string& distro, const std::string& action) {
    return keepalive_action(holds, file, distro, action, here);
  }
  // Looks the child up under the lock that guards the map and returns a plain number, or -1 when
  // the name has no child.
  pid_t child_of(const std::string& name) {
    std::lock_guard lock(holds.lock);
    auto it = holds.children.find(name);
    return it == holds.children.end() ? -1 : it->second->pid();
  }
  Calls wsl_calls() const {
    return std::filesystem::exists(dir / "wsl.exe.calls") ? read_calls(dir.path(), "wsl.exe") : Calls{};
  }
  // The idle children log their start on their own time; wait until `n` have.
  Calls wsl_calls_once(std::size_t n) const {
    // Waits up to 200 x 50 ms = 10 s, then returns whatever is there, so the caller's comparison
    // reports what was missing.
    for (int i = 0; i < 200 && wsl_calls().size() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return wsl_calls();
  }

  // The file path is built from config, so it must stay declared after it.
  TempDir dir, config;
  ScopedEnv env;
  Holds holds;
  std::string file = (config / "wsl-keepalive.json").string();
};

}  // namespace

// Holds aren't counted: after two holds of one name, a single release ends its child.
TEST_F(Keepalive, TwoHoldsOneChildThenReleaseStopsIt) {
  ASSERT_EQ(act("Ubuntu", "hold")->dump(), R"({"ok":true})");
  pid_t child = child_of("Ubuntu");
  ASSERT_GT(child, 0);
  ASSERT_TRUE(act("Ubuntu", "hold"));
  EXPECT_EQ(child_of("Ubuntu"), child) << "the running child is kept";
  EXPECT_EQ(wsl_calls_once(1), Calls{kIdleChild});
  // The second hold must not add the name again.
  EXPECT_EQ(read_file(file), R"(["Ubuntu"])");
  EXPECT_TRUE(process_alive(child));

  ASSERT_TRUE(act("Debian", "hold"));
  EXPECT_EQ(read_file(file), R"(["Ubuntu","Debian"])");

  ASSERT_EQ(act("Ubuntu", "release")->dump(), R"({"ok":true})");
  EXPECT_TRUE(wait_until_gone(child));
  EXPECT_EQ(child_of("Ubuntu"), -1);
  EXPECT_EQ(read_file(file), R"(["Debian"])");

  // Releasing what isn't held rewrites the file unchanged and stops nothing.
  ASSERT_TRUE(act("Alpine", "release"));
  EXPECT_EQ(read_file(file), R"(["Debian"])");
  EXPECT_TRUE(process_alive(child_of("Debian")));
}

TEST_F(Keepalive, AHoldAfterTheChildDiedStartsANewOne) {
  ASSERT_TRUE(act("Ubuntu", "hold"));
  pid_t first = child_of("Ubuntu");
  // The first child has to log its start before it is killed, or the count of two further down
  // might never be reached.
  ASSERT_EQ(wsl_calls_once(1).size(), 1u);
  ::kill(first, SIGKILL);
  // The second hold must find the child really gone, or it could keep the dying one.
  ASSERT_TRUE(wait_until_gone(first));
  ASSERT_TRUE(act("Ubuntu", "hold"));
  EXPECT_EQ(wsl_calls_once(2).size(), 2u);
  EXPECT_NE(child_of("Ubuntu"), first);
  EXPECT_TRUE(process_alive(child_of("Ubuntu")));
  EXPECT_EQ(read_file(file), R"(["Ubuntu"])");
}

TEST_F(Keepalive, RefusalsRunNothing) {
  // Names and actions are checked before anything happens. Actions are case-sensitive, so "Hold"
  // is as unknown as an empty one.
  EXPECT_EQ(act("bad name", "hold").error(), "That isn't a WSL distro name.");
  EXPECT_EQ(act("Ubuntu", "Hold").error(), "Unknown keep-alive action.");
  EXPECT_EQ(act("Ubuntu", "").error(), "Unknown keep-alive action.");
  EXPECT_EQ(wsl_calls(), Calls{});
  EXPECT_FALSE(std::filesystem::exists(dir / "schtasks.calls"));
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(Keepalive, TheFileToleratesDamage) {
  // In a readable array the valid names survive and the bad entries are skipped one by one. Text
  // that isn't a complete JSON array gives no holds at all, and neither is reported as an error.
  const struct {
    const char* text;
    std::vector<std::string> names;
  } cases[] = {
      {R"(["Ubuntu","bad name",5,null,"Debian-12"])", {"Ubuntu", "Debian-12"}},
      {"not json", {}},
      {R"({"Ubuntu":true})", {}},
      {"", {}},
      {R"(["Ubuntu")", {}},
  };
  for (const auto& c : cases) {
    write_file(file, c.text);
    EXPECT_EQ(load_holds(file), c.names) << c.text;
  }
  EXPECT_EQ(load_holds((config / "missing.json").string()), std::vector<std::string>{});

  // A name that isn't a distribution name is neither restored nor kept at the next write.
  write_file(file, R"(["my distro","Ubuntu"])");
  // No child for Ubuntu was started here, so its place in the result comes from the file being
  // read again before it is written.
  ASSERT_TRUE(act("Debian", "hold"));
  EXPECT_EQ(read_file(file), R"(["Ubuntu","Debian"])");
}

TEST_F(Keepalive, ExitKeepsTheFileAndStartUpBringsTheHoldsBack) {
  auto shell = std::make_shared<window::FakeShell>();
  window::App app(shell);
  auto state = std::make_shared<Holds>();
  app.manage(state);
  commands::CommandRegistry registry;
  register_wsl_commands(registry);
  // Sends the command through the registry and blocks until the reply arrives, which is why the
  // promise can be captured by reference.
  auto call = [&](Json args) {
    std::promise<commands::Reply> answered;
    commands::invoke(app, registry, {"wsl_keepalive", "main", std::move(args),
                                     [&](commands::Reply r) { answered.set_value(r); }, {}});
    return answered.get_future().get();
  };

  for (const char* name : {"Ubuntu", "Debian"}) {
    auto reply = call(Json{{"distro", name}, {"action", "hold"}});
    ASSERT_TRUE(reply.is_value()) << reply.error();
  }
  const std::string kept = (config / "app.quorvane.desktop" / "wsl-keepalive.json").string();
  EXPECT_EQ(read_file(kept), R"(["Ubuntu","Debian"])");
  std::vector<pid_t> children;
  // The process ids are copied now because releasing empties the map.
  for (auto& [name, child] : state->children) children.push_back(child->pid());

  release_all_holds(app);
  for (pid_t pid : children) EXPECT_TRUE(wait_until_gone(pid));
  EXPECT_TRUE(state->children.empty());
  // Unlike a "release" action, the exit step stops the children but leaves the names on disk,
  // which is what restore_holds needs at the next start.
  EXPECT_EQ(read_file(kept), R"(["Ubuntu","Debian"])");

  restore_holds(app);
  // Checked without waiting: both children must be registered by the time restore_holds returns.
  EXPECT_EQ(state->children.size(), 2u);
  for (auto& [name, child] : state->children) EXPECT_TRUE(process_alive(child->pid())) << name;
  // These children belong to the app's own Holds, which the fixture's TearDown doesn't touch.
  release_all_holds(app);

  // Without Holds registered the exit step does nothing.
  window::App bare(shell);
  release_all_holds(bare);
}

TEST_F(Keepalive, LogonTaskCommandLines) {
  ASSERT_TRUE(act("Ubuntu", "task_create"));
  ASSERT_TRUE(act("Ubuntu", "task_run"));
  ASSERT_TRUE(act("Ubuntu", "task_remove"));
  // Create and remove pass /F, which keeps schtasks from asking for confirmation. The task name is
  // built the same way in all three, so run and remove find what create made.
  EXPECT_EQ(read_calls(dir.path(), "schtasks"),
            (Calls{{"/Create", "/SC", "ONLOGON", "/TN", "Quorvane WSL Ubuntu", "/TR",
                    "C:\\Windows\\System32\\conhost.exe --headless wsl.exe -d Ubuntu ~/.local/bin/quorvane-keepalive", "/F"},
                   {"/Run", "/TN", "Quorvane WSL Ubuntu"},
                   {"/Delete", "/TN", "Quorvane WSL Ubuntu", "/F"}}));

  // Turns a fixed map into an environment lookup. The map is copied into the inner function, which
  // outlives the argument.
  auto env_of = [](std::map<std::string, std::string> vars) {
    return [vars](const std::string& n) -> std::optional<std::string> {
      auto it = vars.find(n);
      return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
  };
  EXPECT_EQ(conhost_path(env_of({{"windir", "D:\\Win"}})), "D:\\Win\\System32\\conhost.exe");
  // SystemRoot wins when both are set.
  EXPECT_EQ(conhost_path(env_of({{"windir", "D:\\Win"}, {"SystemRoot", "E:\\Root"}})), "E:\\Root\\System32\\conhost.exe");
}

TEST_F(Keepalive, SchtasksFailures) {
  // The error stream holds only a blank, so the message is taken from standard output and trimmed.
  write_scenario(dir.path(), "schtasks", "echo '  ERROR: The system cannot find the file specified.'; echo ' ' >&2; exit 1\n");
  EXPECT_EQ(act("Ubuntu", "task_run").error(), "ERROR: The system cannot find the file specified.");
  write_scenario(dir.path(), "schtasks", "exit 2\n");
  // A failure that prints nothing is still an error, with empty text.
  EXPECT_EQ(act("Ubuntu", "task_remove").error(), "");

  env.set("PATH", "/usr/bin:/bin");
  EXPECT_EQ(act("Ubuntu", "task_create").error(), "Couldn't run schtasks: No such file or directory");
}
