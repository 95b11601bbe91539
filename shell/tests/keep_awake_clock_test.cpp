// Keep-awake's clock helpers across daylight-saving changes, and the tray's state line.
#include <gtest/gtest.h>

#include "keep_awake/tray_helpers.h"
#include "keep_awake_test_support.h"

namespace qv::keep_awake {
namespace {

using namespace testing;

// Checks the helpers that turn a wall-clock time into a moment and a keep-awake state into words.
// next_clock_time looks for the next day on which the given local time exists and is still ahead,
// and answers nullopt for text that is no time of day. Results are compared with fixed UTC moments
// around the clock changes, so a slip of one hour shows. Each test whose answer depends on local
// time sets its zone first.
TEST(KeepAwakeNextClockTime, TakesTodayWhenAheadOtherwiseTomorrow) {
  ScopedTimeZone zone("Europe/Berlin");
  EXPECT_EQ(next_clock_time("08:00", local_ms(2024, 6, 12, 7, 59)), local_ms(2024, 6, 12, 8, 0));
  // A time equal to now counts as passed, so the answer is a full day later and never the present
  // moment.
  EXPECT_EQ(next_clock_time("08:00", local_ms(2024, 6, 12, 8, 0)), local_ms(2024, 6, 13, 8, 0));
  EXPECT_EQ(next_clock_time(" 8:00 ", local_ms(2024, 6, 12, 23, 30)), local_ms(2024, 6, 13, 8, 0));
  EXPECT_EQ(next_clock_time("24:00", local_ms(2024, 6, 12, 7, 0)), std::nullopt);
  EXPECT_EQ(next_clock_time("8", local_ms(2024, 6, 12, 7, 0)), std::nullopt);
}

TEST(KeepAwakeNextClockTime, HandlesBothDaylightSavingChangesInBerlin) {
  ScopedTimeZone zone("Europe/Berlin");
  // Spring: on 31 March 2024 the clock jumps from 02:00 to 03:00.
  EXPECT_EQ(next_clock_time("08:00", local_ms(2024, 3, 30, 9, 0)), utc_ms(2024, 3, 31, 6, 0));
  // 02:30 does not exist on 31 March, and the day is passed over instead of moving the time to
  // 03:30. On 1 April Berlin is two hours ahead, so 02:30 there is 00:30 UTC.
  EXPECT_EQ(next_clock_time("02:30", local_ms(2024, 3, 30, 12, 0)), utc_ms(2024, 4, 1, 0, 30));  // skipped day
  EXPECT_EQ(next_clock_time("02:30", local_ms(2024, 3, 31, 1, 0)), utc_ms(2024, 4, 1, 0, 30));
  // 03:00 is the first time after the jump and does exist, at 01:00 UTC, so this day is not
  // skipped.
  EXPECT_EQ(next_clock_time("03:00", local_ms(2024, 3, 31, 1, 0)), utc_ms(2024, 3, 31, 1, 0));
  // Autumn: on 27 October 2024 the clock goes back from 03:00 to 02:00; 02:30 happens twice.
  EXPECT_EQ(next_clock_time("08:00", local_ms(2024, 10, 26, 9, 0)), utc_ms(2024, 10, 27, 7, 0));
  EXPECT_EQ(next_clock_time("02:30", local_ms(2024, 10, 26, 12, 0)), utc_ms(2024, 10, 27, 0, 30));  // the earlier
  // Between the two 02:30s today's (earlier) one has passed: tomorrow's counts.
  EXPECT_EQ(next_clock_time("02:30", utc_ms(2024, 10, 27, 0, 45)), utc_ms(2024, 10, 28, 1, 30));
}

TEST(KeepAwakeNextClockTime, HandlesBothDaylightSavingChangesInNewYork) {
  ScopedTimeZone zone("America/New_York");
  // 10 March 2024: 02:00 becomes 03:00. 3 November 2024: 02:00 becomes 01:00.
  EXPECT_EQ(next_clock_time("08:00", local_ms(2024, 3, 9, 22, 0)), utc_ms(2024, 3, 10, 12, 0));
  EXPECT_EQ(next_clock_time("02:15", local_ms(2024, 3, 9, 22, 0)), utc_ms(2024, 3, 11, 6, 15));
  EXPECT_EQ(next_clock_time("08:00", local_ms(2024, 11, 2, 22, 0)), utc_ms(2024, 11, 3, 13, 0));
  // 01:30 comes twice this night. The first, still four hours behind UTC, is 05:30 UTC; the second
  // would be 06:30.
  EXPECT_EQ(next_clock_time("01:30", local_ms(2024, 11, 2, 22, 0)), utc_ms(2024, 11, 3, 5, 30));
}

TEST(KeepAwakeLocalDates, CompareByTheLocalCalendar) {
  ScopedTimeZone zone("America/New_York");
  EXPECT_TRUE(same_local_date(local_ms(2024, 6, 12, 0, 0), local_ms(2024, 6, 12, 23, 59)));
  // In UTC both moments fall on 13 June, at 03:30 and 12:00, so comparing UTC dates would give the
  // wrong answer.
  EXPECT_FALSE(same_local_date(local_ms(2024, 6, 12, 23, 30), local_ms(2024, 6, 13, 8, 0)));
}

TEST(KeepAwakeClockWords, WriteTheTwelveHourClockTheInterfaceShows) {
  // Hours 0 and 12 are both written as 12, and from 13 on 12 is taken off: 13 * 60 + 5 gives 1:05
  // PM.
  const std::pair<int, const char*> cases[] = {
      {0, "12:00 AM"}, {5, "12:05 AM"}, {7 * 60, "7:00 AM"}, {12 * 60, "12:00 PM"}, {13 * 60 + 5, "1:05 PM"}, {23 * 60 + 59, "11:59 PM"},
  };
  for (const auto& [minute, words] : cases) EXPECT_EQ(clock_words(minute), words) << minute;
}

TEST(KeepAwakeStatusText, WritesAScheduleItCannotReadAsGiven) {
  KeepAwakeState s;
  s.active = true;
  s.reason = Json::parse(R"({"kind": "schedule", "id": "a", "name": "Nights", "end": "late"})");
  EXPECT_EQ(keep_awake_status_text(s), "Awake · Nights until late");
}

TEST(KeepAwakeStatusText, FollowsTheFirstRuleThatHolds) {
  // The "once" row holds a moment in milliseconds, 14:05 in UTC, which reads as 2:05 PM only in
  // this zone.
  ScopedTimeZone zone("UTC");
  auto state = [](bool active, const char* reason, bool heldBack = false) {
    KeepAwakeState s;
    s.active = active;
    s.reason = Json::parse(reason);
    s.heldBackByBattery = heldBack;
    return s;
  };
  struct Case {
    KeepAwakeState state;
    const char* text;
  };
  // Being held back by the battery wins over the reason, and an inactive state ignores its reason
  // otherwise. An empty schedule name is replaced by the word "schedule".
  const Case cases[] = {
      {state(false, R"({"kind": "schedule", "id": "a", "name": "Nights", "end": "07:00"})", true),
       "Keep awake: waiting for power"},
      {state(true, R"({"kind": "schedule", "id": "a", "name": "Nights", "end": "7:00"})"), "Awake · Nights until 7:00 AM"},
      {state(true, R"({"kind": "schedule", "id": "a", "name": "", "end": "07:00"})"), "Awake · schedule until 7:00 AM"},
      {state(true, R"({"kind": "agents", "working": 2})"), "Awake while agents work"},
      {state(true, R"({"kind": "once", "until": 1718201100000})"), "Awake until 2:05 PM"},
      {state(true, R"({"kind": "once", "until": null})"), "Awake until you turn it off"},
      {state(false, R"({"kind": "once", "until": null})"), "Sleeps as usual"},
      {state(false, "null"), "Sleeps as usual"},
  };
  for (const auto& c : cases) EXPECT_EQ(keep_awake_status_text(c.state), c.text) << c.state.reason.dump();
}

}  // namespace
}  // namespace qv::keep_awake
