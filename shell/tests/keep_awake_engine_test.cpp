// The keep-awake engine: the schedule rule, precedence, the battery hold-back, the hold and when the
// engine tells its listeners.
#include <gtest/gtest.h>

#include "keep_awake/engine.h"
#include "keep_awake/hold.h"
#include "keep_awake_test_support.h"

namespace qv::keep_awake {
namespace {

using namespace testing;
using platform::PowerSource;

// Weekdays count from Monday as 0, in the same numbering as the schedules' day lists, so {0, 1, 2,
// 3, 4} is Monday to Friday and {5, 6} is the weekend.
constexpr int Mon = 0, Tue = 1, Wed = 2, Thu = 3, Fri = 4, Sat = 5, Sun = 6;
// Minutes since midnight, the unit the schedule rule compares in: at(16, 59) is 16 * 60 + 59 =
// 1019.
constexpr int at(int h, int m) { return h * 60 + m; }

// The rule is asked directly with a weekday and a minute, without an engine or a clock. The day
// list names the day on which a span starts, so the part after midnight belongs to the day before.
TEST(KeepAwakeScheduleRule, AppliesByDayStartAndEnd) {
  // The end (420) lies before the start (1320), so the span crosses midnight. Saturday 06:30 is
  // minute 390: Friday is listed and 390 < 420, so it applies. Monday 06:30 would need Sunday in
  // the list.
  const Schedule weeknights = schedule("n", "Nights", {0, 1, 2, 3, 4}, "22:00", "07:00");
  // An equal start and end mean the whole day, not an empty span: Sunday 23:59 still applies and
  // Monday 00:00 no longer does.
  const Schedule weekend = schedule("w", "Weekend", {5, 6}, "00:00", "00:00");
  const Schedule office = schedule("o", "Office", {2}, "09:00", "17:00");
  struct Case {
    const Schedule* schedule;
    int weekday;
    int minute;
    bool applies;
  };
  const Case cases[] = {
      {&weeknights, Fri, at(23, 0), true},  // today counts, after the start
      {&weeknights, Sat, at(6, 30), true},  // Friday's night runs on
      {&weeknights, Sat, at(23, 0), false},
      {&weeknights, Mon, at(6, 30), false},  // Sunday night is not in the list
      {&weeknights, Sat, at(7, 0), false},   // the end is exclusive
      {&weeknights, Tue, at(21, 59), false},
      {&weeknights, Tue, at(22, 0), true},
      {&weekend, Sat, at(0, 0), true},
      {&weekend, Sun, at(23, 59), true},
      {&weekend, Mon, at(0, 0), false},
      {&weekend, Fri, at(23, 59), false},
      {&office, Wed, at(9, 0), true},
      {&office, Wed, at(16, 59), true},
      {&office, Wed, at(17, 0), false},
      {&office, Wed, at(8, 59), false},
      {&office, Thu, at(10, 0), false},
  };
  for (const auto& c : cases) {
    // All rows fail at this same source line, so the message has to name the schedule, day and
    // minute.
    EXPECT_EQ(schedule_applies(*c.schedule, {c.weekday, c.minute}), c.applies)
        << c.schedule->name << " day " << c.weekday << " minute " << c.minute;
  }
  // Without days nothing applies, even with the whole-day span, which would otherwise cover this
  // minute.
  EXPECT_FALSE(schedule_applies(schedule("e", "", {}, "00:00", "00:00"), {Wed, 0}));
  // Day 7 must not wrap round to Monday (7 % 7 is 0), which is why the question is asked on a
  // Monday.
  EXPECT_FALSE(schedule_applies(schedule("7", "", {7}, "00:00", "00:00"), {Mon, 0}));
  // "9" has no minutes and can't be read, so the schedule is passed over although Wednesday 10:00
  // would lie between nine and five.
  EXPECT_FALSE(schedule_applies(schedule("u", "", {2}, "9", "17:00"), {Wed, at(10, 0)}));
}

// A one-off beats a schedule, and a schedule beats working agents. All three are present at first
// and are taken away in that order, so each lower reason shows only once the ones above it are
// gone.
TEST(KeepAwakeEvaluation, ChoosesTheReasonByPrecedence) {
  World world;
  world.local = {Wed, at(10, 0)};
  Settings settings;
  settings.whileAgents = true;
  // The order of this list matters. The disabled and the unreadable schedule come first and must
  // be skipped. The last one also covers 10:00 and starts earlier, so choosing "first" shows that
  // list order decides, not the earlier start or the wider span.
  settings.schedules = {schedule("off", "Disabled", {2}, "09:00", "17:00", false),
                        schedule("bad", "Unreadable", {2}, "9", "17:00"),
                        schedule("first", "First", {2}, "09:00", "17:00"),
                        schedule("second", "Second", {2}, "08:00", "18:00")};
  // A one-off without an end time, which the reason reports as a null "until".
  settings.once = Once{};
  world.set_settings(settings);
  world.state->workingHere = 2;

  auto state = world.evaluate();
  EXPECT_EQ(state.reason, Json::parse(R"({"kind": "once", "until": null})"));
  EXPECT_TRUE(state.active);

  settings.once.reset();
  world.set_settings(settings);
  state = world.evaluate();
  EXPECT_EQ(state.reason, Json::parse(R"({"kind": "schedule", "id": "first", "name": "First", "end": "17:00"})"));

  // The schedules stay in the settings; each lists only day 2, so moving the calendar to Thursday
  // is enough to rule them out.
  world.local = {Thu, at(10, 0)};
  state = world.evaluate();
  EXPECT_EQ(state.reason, Json::parse(R"({"kind": "agents", "working": 2})"));

  // With no reason left, the hold taken by the earlier evaluations has to be dropped as well.
  world.state->workingHere = 0;
  state = world.evaluate();
  EXPECT_TRUE(state.reason.is_null());
  EXPECT_FALSE(state.active);
  EXPECT_FALSE(world.holding());

  settings.whileAgents = false;
  world.set_settings(settings);
  // The count alone is no reason: with whileAgents off, four working agents change nothing.
  world.state->workingHere = 4;
  EXPECT_TRUE(world.evaluate().reason.is_null());
}

// The default settings have onlyOnPower on, so the test needs to set it only when switching it
// off.
TEST(KeepAwakeEvaluation, BatteryHoldsBackAndUnknownPowerNeverDoes) {
  World world;
  world.local = {Wed, at(10, 0)};
  Settings settings;
  settings.schedules = {schedule("o", "Office", {2}, "09:00", "17:00")};
  world.set_settings(settings);

  // Holding back keeps the reason, so a listener can still tell what would keep the computer
  // awake, but the power manager isn't even asked: attempts stays 0.
  world.source = PowerSource::Battery;
  auto state = world.evaluate();
  EXPECT_TRUE(state.heldBackByBattery);
  EXPECT_FALSE(state.active);
  EXPECT_EQ(state.reason["kind"], "schedule");
  EXPECT_EQ(state.onBattery, true);
  EXPECT_EQ(world.power.attempts, 0);

  // Unknown becomes an empty onBattery rather than false. If it held back like battery, a machine
  // whose source can't be read would get no hold while onlyOnPower is on.
  world.source = PowerSource::Unknown;
  state = world.evaluate();
  EXPECT_FALSE(state.heldBackByBattery);
  EXPECT_TRUE(state.active);
  EXPECT_EQ(state.onBattery, std::nullopt);

  // A hold is live at this point, so changing to battery has to withdraw it, not merely prevent a
  // new one.
  world.source = PowerSource::Battery;
  state = world.evaluate();
  EXPECT_FALSE(state.active);
  EXPECT_EQ(world.power.live, 0);

  // The source is still battery; only the setting changes, and that alone lifts the hold-back.
  settings.onlyOnPower = false;
  world.set_settings(settings);
  state = world.evaluate();
  EXPECT_TRUE(state.active);
  EXPECT_FALSE(state.heldBackByBattery);

  world.source = PowerSource::Mains;
  EXPECT_EQ(world.evaluate().onBattery, false);
}

TEST(KeepAwakeEvaluation, KeepsOneHoldAndRestartsItWhenTheDisplayChoiceChanges) {
  World world;
  Settings settings;
  settings.whileAgents = true;
  world.set_settings(settings);
  world.state->workingHere = 1;

  // This evaluation takes the hold. The next one has a new working count but the same display
  // choice, so it refreshes the reason and leaves the request alone.
  world.evaluate();
  world.state->workingHere = 2;
  auto state = world.evaluate();
  EXPECT_EQ(state.reason["working"], 2);
  EXPECT_EQ(world.power.granted, std::vector<bool>{false});  // the same hold goes on
  EXPECT_EQ(world.power.withdrawn, 0);

  // The display choice is an argument of the request, so a running hold can't take it over: the
  // engine needs a second request and must let the first go. One live request afterwards shows
  // that they don't pile up.
  settings.keepDisplay = true;
  world.set_settings(settings);
  world.evaluate();
  EXPECT_EQ(world.power.granted, (std::vector<bool>{false, true}));
  EXPECT_EQ(world.power.withdrawn, 1);
  EXPECT_EQ(world.power.live, 1);

  world.state->workingHere = 0;
  world.evaluate();
  EXPECT_EQ(world.power.live, 0);
  EXPECT_FALSE(world.holding());
}

// The counter in World goes up with each on_state_changed call, so its value shows which
// evaluations were announced.
TEST(KeepAwakeEvaluation, TellsListenersOnlyWhenTheResultChanges) {
  World world;
  world.evaluate();
  EXPECT_EQ(world.changes, 1);  // the first result always differs from none
  world.evaluate();
  world.evaluate();
  EXPECT_EQ(world.changes, 1);

  Settings settings;
  // Changed settings are not a changed result by themselves: the reason stays null and nothing is
  // held, so the count stays at 1.
  settings.whileAgents = true;
  world.set_settings(settings);
  world.evaluate();
  EXPECT_EQ(world.changes, 1);  // nobody works here: the result is the same

  world.state->workingHere = 1;
  world.evaluate();
  EXPECT_EQ(world.changes, 2);
  // The working count is part of the reason, so going from 1 to 2 is announced even though the
  // hold itself goes on.
  world.state->workingHere = 2;
  world.evaluate();
  EXPECT_EQ(world.changes, 3);
  world.evaluate();
  EXPECT_EQ(world.changes, 3);
}

TEST(KeepAwakeEvaluation, ClearsAnExpiredOneOffAndRewritesTheFile) {
  World world;
  world.local = {Wed, at(10, 0)};
  Settings settings;
  // The end is exclusive: a one-off ending at the current millisecond is over, while one ending a
  // millisecond later, as further down, still counts.
  settings.once = Once{world.now.load()};  // ends right now
  settings.schedules = {schedule("o", "Office", {2}, "09:00", "17:00")};
  world.set_settings(settings);

  // The expired one-off is removed before the reason is chosen, so the schedule takes over in the
  // same evaluation and not at the next one.
  auto state = world.evaluate();
  EXPECT_FALSE(state.settings.once);
  EXPECT_EQ(state.reason["kind"], "schedule");
  // The settings were set only in memory, so there is a file to load here only because the
  // evaluation wrote one.
  EXPECT_EQ(load_keep_awake_settings(world.settingsPath)->once, std::nullopt);

  // A one-off still ahead stays and wins.
  settings.once = Once{world.now.load() + 1};
  world.set_settings(settings);
  EXPECT_EQ(world.evaluate().reason["kind"], "once");
  EXPECT_TRUE(world.settings().once);
}

TEST(KeepAwakeEvaluation, StoresARefusedHoldAsTheErrorAndTriesAgain) {
  World world;
  // While this is set, the fake counts the attempt and then answers with this text as the error.
  world.power.refuse = "the system bus isn't available to ask the power manager (unix:path=/run/user/1000/bus)";
  Settings settings;
  settings.once = Once{};
  world.set_settings(settings);

  ::testing::internal::CaptureStderr();
  auto state = world.evaluate();
  const std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(state.active);
  // The person reads a sentence; the cause (here with a socket path) goes to standard error.
  EXPECT_EQ(state.error, kHoldRefused);
  EXPECT_EQ(told, "Quorvane: couldn't keep the computer awake: the system bus isn't available to ask the power "
                  "manager (unix:path=/run/user/1000/bus)\n");
  // The reason survives the refusal: something still asks for a hold, it just couldn't be had.
  EXPECT_EQ(state.reason["kind"], "once");
  // A refusal leaves no hold behind, so the next evaluation asks again and attempts goes from 1 to
  // 2.
  world.evaluate();
  EXPECT_EQ(world.power.attempts, 2);

  world.power.refuse.reset();
  state = world.evaluate();
  EXPECT_TRUE(state.active);
  EXPECT_EQ(state.error, std::nullopt);

  // An evaluation that wants no hold clears the error too.
  world.power.refuse = "refused";
  // Default settings have no one-off, no schedules and whileAgents off, so no request is made and
  // the refusing fake can't leave an error.
  world.set_settings(Settings{});
  state = world.evaluate();
  EXPECT_EQ(state.error, std::nullopt);
  EXPECT_FALSE(state.active);
}

TEST(KeepAwakeRelease, EndsTheHoldForGood) {
  World world;
  Settings settings;
  settings.once = Once{};
  world.set_settings(settings);
  world.evaluate();
  ASSERT_EQ(world.power.live, 1);
  // Taken before the release, so the comparison below catches an announcement made by the release
  // itself.
  const int changes = world.changes;

  // World's destructor releases the same state again, so a repeated release has to do no harm.
  release_keep_awake(*world.state);
  EXPECT_EQ(world.power.live, 0);
  EXPECT_EQ(world.changes, changes);  // no event
  EXPECT_TRUE(world.settings().once);  // settings untouched

  // The one-off is still in the settings and would ask for a hold, so the state itself has to
  // remember that it was released.
  world.evaluate();  // a late clock tick must not start a new hold
  EXPECT_EQ(world.power.live, 0);
}

TEST(KeepAwakeStart, LoadsTheFileEvaluatesAndStopsItsClockWithTheState) {
  World world;
  Settings stored;
  stored.once = Once{};
  stored.keepDisplay = true;
  // Both values differ from the defaults, so finding them after the start shows that they came
  // from the file.
  ASSERT_TRUE(save_keep_awake_settings(stored, world.settingsPath).ok());

  // The first evaluation is done before this returns: the change count and the granted request are
  // checked right after it, without waiting.
  start_keep_awake(world.state);
  EXPECT_EQ(world.settings(), stored);
  EXPECT_EQ(world.changes, 1);
  EXPECT_EQ(world.power.granted, std::vector<bool>{true});

  // A broken file keeps the defaults.
  World other;
  // The schedule lacks its days, start and end, so decoding refuses the whole file. Its text must
  // stay as found, or a start would wipe out what the person had stored.
  write_file(*other.settingsPath, R"({"schedules": [{"id": "a"}]})");
  start_keep_awake(other.state);
  EXPECT_EQ(other.settings(), Settings{});
  EXPECT_EQ(read_file(*other.settingsPath), R"({"schedules": [{"id": "a"}]})");
}

TEST(KeepAwakeHold, RefusedRequestsAreReportedAndGrantedOnesWithdrawnOnDrop) {
  FakePower power;
  power.refuse = "no";
  auto refused = KeepAwakeHold::start(false, power.requester());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "no");

  power.refuse.reset();
  // The result wraps an owning pointer: (*hold)-> reaches the hold, while hold->reset() destroys
  // it, and the request's destructor then does the withdrawing. That destructor uses the fake, so
  // the fake has to outlive the hold.
  auto hold = KeepAwakeHold::start(true, power.requester());
  ASSERT_TRUE(hold.ok());
  EXPECT_TRUE((*hold)->keepDisplay());
  EXPECT_EQ(power.live, 1);
  hold->reset();
  EXPECT_EQ(power.live, 0);
  EXPECT_EQ(power.withdrawn, 1);
}

}  // namespace
}  // namespace qv::keep_awake
