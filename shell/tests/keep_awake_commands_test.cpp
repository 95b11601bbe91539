// The keep-awake commands as the pages call them.
#include <gtest/gtest.h>

#include "keep_awake/commands.h"
#include "keep_awake_test_support.h"
#include "window/fake_shell.h"

namespace qv::keep_awake {
namespace {

using namespace testing;

// Calls the keep-awake commands by name, as a page does, against a World that supplies the time,
// the power requests and the settings path. keep_awake_set checks the schedules, stores and saves
// the settings, evaluates them and answers the resulting state; keep_awake_once does the same for
// a single period. A refused argument changes nothing, whereas a failed save leaves the change in
// memory. The constructor has to hand world.state to the app and register the commands before the
// first call.
struct KeepAwakeCommands : ::testing::Test {
  World world;
  std::shared_ptr<window::FakeShell> shell = std::make_shared<window::FakeShell>();
  window::App app{shell};
  commands::CommandRegistry registry;

  KeepAwakeCommands() {
    app.manage(world.state);
    register_keep_awake_commands(registry);
  }
  commands::Reply call(const std::string& name, Json args = Json::object()) {
    return call_command(app, registry, name, std::move(args));
  }
};

Json schedule_json(const char* id, const char* name, Json days, const char* start, const char* end,
                   bool enabled = true) {
  return Json{{"id", id}, {"name", name}, {"days", days}, {"start", start}, {"end", end}, {"enabled", enabled}};
}

TEST_F(KeepAwakeCommands, SetRefusesTheFirstBadScheduleAndChangesNothing) {
  // Schedules are checked in list order, so "Night" is named although "Never" is bad as well. The
  // good ones around it are not kept either.
  Json settings = {{"schedules", Json::array({schedule_json("1", "Day", {0}, "9:00", "17:00"),
                                              schedule_json("2", "Night", {1}, "22:00", "later"),
                                              schedule_json("3", "Ok", {2}, "1:00", "2:00"),
                                              schedule_json("4", "Never", Json::array(), "1:00", "2:00")})}};
  auto reply = call("keep_awake_set", {{"settings", settings}});
  ASSERT_TRUE(reply.is_error());
  EXPECT_EQ(reply.error(), "\"Night\" needs a start and an end time.");
  EXPECT_EQ(world.settings(), Settings{});
  EXPECT_FALSE(fs::exists(*world.settingsPath));

  // A schedule that is switched off is held to the same rules as one in use.
  reply = call("keep_awake_set",
               {{"settings", {{"schedules", {schedule_json("x", "Paused", Json::array(), "1:00", "2:00", false)}}}}});
  ASSERT_TRUE(reply.is_error());
  EXPECT_EQ(reply.error(), "\"Paused\" needs at least one day.");

  // Days run from 0 to 6. One number outside that range spoils the list, even next to a valid day,
  // and gets the same sentence as an empty list.
  reply = call("keep_awake_set", {{"settings", {{"schedules", {schedule_json("x", "Late", {0, 7}, "1:00", "2:00")}}}}});
  ASSERT_TRUE(reply.is_error());
  EXPECT_EQ(reply.error(), "\"Late\" needs at least one day.");

  // A schedule with only an id fails while the arguments are read, before the schedule rules
  // apply. Only the start of the message is compared, as the rest is detail about the parse.
  reply = call("keep_awake_set", {{"settings", {{"schedules", {{{"id", "x"}}}}}}});
  ASSERT_TRUE(reply.is_error());
  EXPECT_EQ(reply.error().rfind("invalid args `settings` for command `keep_awake_set`: ", 0), 0u) << reply.error();
}

TEST_F(KeepAwakeCommands, SetSavesEvaluatesAndAnswersTheState) {
  // Day 2 at 10:00, in minutes since midnight, which lies inside the Office schedule and makes it
  // active at once.
  world.local = {2, 10 * 60};
  Json settings = {{"schedules", {schedule_json("o", "Office", {2}, "09:00", "17:00")}}, {"keepDisplay", true}};
  auto reply = call("keep_awake_set", {{"settings", settings}});
  ASSERT_TRUE(reply.is_value()) << reply.error();
  EXPECT_EQ(reply.value()["active"], true);
  EXPECT_EQ(reply.value()["reason"]["id"], "o");
  // Not given in the settings above, so this is the default filled in for a missing key.
  EXPECT_EQ(reply.value()["settings"]["onlyOnPower"], true);
  EXPECT_EQ(world.power.granted, std::vector<bool>{true});
  EXPECT_EQ(load_keep_awake_settings(world.settingsPath), world.settings());

  EXPECT_EQ(call("keep_awake_state").value(), reply.value());
}

TEST_F(KeepAwakeCommands, AFailedSaveAnswersTheSentenceAndKeepsTheChangeInMemoryOnly) {
  // A plain file where a folder is needed makes the save fail with "Not a directory".
  write_file(world.dir / "blocker", "");
  world.settingsPath = world.dir / "blocker" / "keep-awake.json";
  const int changes = world.changes;

  auto reply = call("keep_awake_once", Json::object());
  ASSERT_TRUE(reply.is_error());
  EXPECT_EQ(reply.error(), "Couldn't save the keep-awake settings: Not a directory");
  EXPECT_TRUE(world.settings().once);
  EXPECT_EQ(world.power.attempts, 0);  // not evaluated now
  EXPECT_EQ(world.changes, changes);

  reply = call("keep_awake_set", {{"settings", {{"whileAgents", true}}}});
  ASSERT_TRUE(reply.is_error());
  EXPECT_TRUE(world.settings().whileAgents);
}

TEST_F(KeepAwakeCommands, OnceSetsClearsAndClearsAgainWhenAlreadyPast) {
  const std::int64_t now = world.now;
  auto reply = call("keep_awake_once", {{"until", now + 60'000}});
  ASSERT_TRUE(reply.is_value()) << reply.error();
  EXPECT_EQ(reply.value()["settings"]["once"]["until"], now + 60'000);
  EXPECT_EQ(reply.value()["reason"]["kind"], "once");

  // off wins over a time given in the same call.
  reply = call("keep_awake_once", {{"until", now + 60'000}, {"off", true}});
  EXPECT_TRUE(reply.value()["settings"]["once"].is_null());
  EXPECT_EQ(reply.value()["active"], false);

  // null counts as not given for both arguments, so this starts a period without an end. That is
  // {"until": null}, not the bare null that stands for no period at all.
  reply = call("keep_awake_once", {{"until", nullptr}, {"off", nullptr}});
  EXPECT_EQ(reply.value()["settings"]["once"], Json::parse(R"({"until": null})"));

  // A moment already past is no error: the call succeeds but leaves no period, neither in memory
  // nor in the file.
  reply = call("keep_awake_once", {{"until", now - 1}});
  EXPECT_TRUE(reply.value()["settings"]["once"].is_null());
  EXPECT_EQ(load_keep_awake_settings(world.settingsPath)->once, std::nullopt);

  // until must be a whole number of milliseconds; a fraction is refused instead of being rounded.
  reply = call("keep_awake_once", {{"until", 1.5}});
  ASSERT_TRUE(reply.is_error());
  EXPECT_EQ(reply.error().rfind("invalid args `until` for command `keep_awake_once`", 0), 0u) << reply.error();
}

}  // namespace
}  // namespace qv::keep_awake
