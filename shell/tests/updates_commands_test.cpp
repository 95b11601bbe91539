// The update commands as the pages call them through the dispatcher.
#include <gtest/gtest.h>

#include <mutex>

#include "config.h"
#include "app/commands.h"
#include "updates/pending.h"
#include "updates/update_commands.h"
#include "updates_loopback_server.h"
#include "window/app.h"
#include "window/fake_shell.h"

namespace {

using namespace qv::commands;
using qv::Json;

// Sends the update commands through invoke and compares each answer as text. The fixture sets up
// an App over the fake shell with a Pending and the registered commands, and its call helper turns
// a reply into JSON text, an error sentence or "(no answer)". Whatever channel a command opens
// leads to the one Recorder, so a test can tell whether progress was sent. QUORVANE_UPDATE_URL is
// shared by the whole process, so the fixture clears it first and puts it back afterwards.
struct Recorder : Channel {
  std::vector<Json> sent;
  void send(const Json& message) override { sent.push_back(message); }
};

struct UpdateCommands : ::testing::Test {
  std::shared_ptr<qv::window::FakeShell> shell = std::make_shared<qv::window::FakeShell>();
  qv::window::App app{shell};
  CommandRegistry registry;
  std::shared_ptr<Recorder> channel = std::make_shared<Recorder>();
  QByteArray saved_url = qgetenv("QUORVANE_UPDATE_URL");

  void SetUp() override {
    app.manage(std::make_shared<qv::updates::Pending>());
    qv::updates::register_update_commands(registry);
    qunsetenv("QUORVANE_UPDATE_URL");
  }
  void TearDown() override {
    // A null array means the variable was unset, which differs from set but empty, so it is unset
    // again rather than set to nothing.
    if (saved_url.isNull()) qunsetenv("QUORVANE_UPDATE_URL"); else qputenv("QUORVANE_UPDATE_URL", saved_url);
  }

  // The answer of one call: its value as JSON text, its error, or "(no answer)".
  std::string call(const std::string& command, Json args = Json::object()) {
    std::mutex mutex;
    std::string answer = "(no answer)";
    invoke(app, registry,
           Call{command, "main", std::move(args),
                [&](Reply reply) {
                  std::lock_guard lock(mutex);
                  answer = reply.is_error() ? reply.error() : reply.value().dump();
                },
                [this](std::uint64_t) -> std::shared_ptr<Channel> { return channel; }});
    // The reply callback holds references to the locals above, so the wait has to end before this
    // function returns.
    wait_for_async_tasks();
    std::lock_guard lock(mutex);
    return answer;
  }
};

TEST_F(UpdateCommands, SetupDescribesTheBuiltInFeed) {
  Json setup = Json::parse(call("update_setup"));
  EXPECT_EQ(setup["version"], "0.6.9");
  EXPECT_EQ(setup["channel"], "stable");
  EXPECT_EQ(setup["endpoint"], "");
  EXPECT_EQ(setup["platform"], "linux-x86_64");
  EXPECT_EQ(setup["unattended"], false);
  EXPECT_TRUE(setup["development"].is_boolean());
}

TEST_F(UpdateCommands, CheckUsesTheOverrideAndInstallNeedsACheck) {
  qv::testing::LoopbackServer server;
  server.route("/feed.json", qv::testing::LoopbackServer::Route::with(204));
  qputenv("QUORVANE_UPDATE_URL", server.url("/feed.json").c_str());
  EXPECT_EQ(call("update_check"), "null");
  EXPECT_EQ(server.requests().size(), 1u);

  qputenv("QUORVANE_UPDATE_URL", "not a url");
  EXPECT_EQ(call("update_check"), "The update address isn't a valid URL.");

  // Neither check left an offer (204, then a bad address), so the install stops before it uses the
  // channel.
  EXPECT_EQ(call("update_install", {{"onProgress", {{"$qvChannel", 3}}}}), "Check for updates first.");
  EXPECT_TRUE(channel->sent.empty());
}

TEST_F(UpdateCommands, RestartIsNeverAnswered) {
  // The initial text survives because no reply came; the shell's flag shows the restart was
  // requested.
  EXPECT_EQ(call("update_restart"), "(no answer)");
  EXPECT_TRUE(shell->restarted);
}

}  // namespace
