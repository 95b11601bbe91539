// Keep-awake settings: clock times, decoding, the stored file, the schedule checks and the state record.
#include <gtest/gtest.h>

#include "keep_awake/settings.h"
#include "keep_awake_test_support.h"

namespace qv::keep_awake {
namespace {

using namespace testing;

// An accepted text gives the minutes since midnight, a refused one an empty optional.
TEST(KeepAwakeClockTime, ReadsHoursAndMinutesAndRefusesEverythingElse) {
  struct Case {
    const char* text;
    std::optional<int> minute;
  };
  // Leading zeros and a single plus are fine in each part, so "+7:+5" and "0007:05" both give 7 *
  // 60 + 5 = 425. Blanks may surround the whole text but not stand before the colon. Hours end at
  // 23 and minutes at 59, so 1439 is the largest result. "65536:00" would pass as midnight if the
  // hour wrapped at sixteen bits.
  const Case cases[] = {
      {"7:05", 425},     {"07:05", 425},    {"  07:05\t", 425}, {"7:5", 425},    {"+7:+5", 425},
      {"00:00", 0},      {"23:59", 1439},   {"0007:05", 425},   {"24:00", {}},   {"12:60", {}},
      {"7:05:00", {}},   {":30", {}},       {"7", {}},          {"7:", {}},      {"", {}},
      {"-1:00", {}},     {"++7:05", {}},    {"7 :05", {}},      {"65536:00", {}}, {"a7:05", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_clock_time(c.text), c.minute) << '"' << c.text << '"';
}

// A missing optional member takes its default, but a present one of the wrong type refuses the
// whole text rather than being skipped.
TEST(KeepAwakeSettingsDecoding, FollowsTheDefaultsAndRefusals) {
  struct Case {
    const char* json;
    bool valid;
  };
  // A schedule needs id, days, start and end; name and enabled may be absent. Days must be whole
  // numbers that fit an unsigned byte, so 255 decodes while 256, -1 and 1.0 don't. Whether a day
  // or a clock time makes sense isn't asked here, which is why "x" and "y" pass.
  // 9223372036854775808 is 2^63, one more than a signed 64-bit number holds.
  const Case cases[] = {
      {R"({})", true},
      {R"({"extra": 1, "schedules": []})", true},
      {R"({"once": null})", true},
      {R"({"once": {}})", true},
      {R"({"once": {"until": null}})", true},
      {R"({"once": {"until": 1.5}})", false},
      {R"({"once": {"until": "soon"}})", false},
      {R"({"once": {"until": 9223372036854775808}})", false},
      {R"({"once": 5})", false},
      {R"({"schedules": [{"id": "a", "days": [0], "start": "1:00", "end": "2:00"}]})", true},
      {R"({"schedules": [{"id": "a", "start": "1:00", "end": "2:00"}]})", false},
      {R"({"schedules": [{"days": [0], "start": "1:00", "end": "2:00"}]})", false},
      {R"({"schedules": [{"id": "a", "days": [0], "end": "2:00"}]})", false},
      {R"({"schedules": [{"id": "a", "days": [0], "start": "1:00"}]})", false},
      {R"({"schedules": [{"id": "a", "days": [255], "start": "x", "end": "y"}]})", true},
      {R"({"schedules": [{"id": "a", "days": [256], "start": "1:00", "end": "2:00"}]})", false},
      {R"({"schedules": [{"id": "a", "days": [-1], "start": "1:00", "end": "2:00"}]})", false},
      {R"({"schedules": [{"id": "a", "days": [1.0], "start": "1:00", "end": "2:00"}]})", false},
      {R"({"whileAgents": "yes"})", false},
      {R"([])", false},
  };
  for (const auto& c : cases) {
    auto decoded = settings_from_json(Json::parse(c.json));
    EXPECT_EQ(decoded.ok(), c.valid) << c.json;
  }

  auto empty = settings_from_json(Json::object());
  ASSERT_TRUE(empty.ok());
  // An empty object equals default settings, in which onlyOnPower is the one switch that is on.
  EXPECT_EQ(*empty, Settings{});
  EXPECT_FALSE(empty->once);
  EXPECT_TRUE(empty->onlyOnPower);
  EXPECT_FALSE(empty->keepDisplay);
  EXPECT_FALSE(empty->whileAgents);

  auto once = settings_from_json(Json::parse(R"({"once": {}})"));
  ASSERT_TRUE(once.ok());
  // There are two levels of optional: the outer says whether there is a one-off, the inner when it
  // ends. So {} is a one-off without an end, while null is no one-off.
  ASSERT_TRUE(once->once);
  EXPECT_FALSE(once->once->until);

  auto minimal = settings_from_json(
      Json::parse(R"({"schedules": [{"id": "a", "days": [3, 3], "start": "1:00", "end": "2:00"}]})"));
  ASSERT_TRUE(minimal.ok());
  EXPECT_EQ(minimal->schedules[0].name, "");
  EXPECT_TRUE(minimal->schedules[0].enabled);
  // Repeated days are kept as given; decoding neither sorts nor merges them.
  EXPECT_EQ(minimal->schedules[0].days, (std::vector<std::uint8_t>{3, 3}));
}

TEST(KeepAwakeSettingsFile, WritesTheExactTextAndReadsItBack) {
  TempDir dir;
  // The folder "nested" doesn't exist yet, so saving has to create it.
  auto path = dir / "nested" / "keep-awake.json";
  Settings settings;
  settings.once = Once{1'700'000'000'000};
  // The start is stored as typed, with its blank and single digit, although it reads as the same
  // time as "07:05".
  settings.schedules.push_back(schedule("s1", "Weeknights", {0, 1, 2, 3, 4}, " 7:5", "07:00"));
  // Neither unreadable times nor an empty day list stops a save: the schedule checks are a
  // separate step that the caller has to run.
  settings.schedules.push_back(schedule("s2", "", {}, "x", "y", false));

  ASSERT_TRUE(save_keep_awake_settings(settings, path).ok());
  // Comparing the whole text pins down the key order, the two-space indent, the missing final line
  // break and that defaults are written out too.
  const std::string expected = R"({
  "once": {
    "until": 1700000000000
  },
  "schedules": [
    {
      "id": "s1",
      "name": "Weeknights",
      "days": [
        0,
        1,
        2,
        3,
        4
      ],
      "start": " 7:5",
      "end": "07:00",
      "enabled": true
    },
    {
      "id": "s2",
      "name": "",
      "days": [],
      "start": "x",
      "end": "y",
      "enabled": false
    }
  ],
  "whileAgents": false,
  "onlyOnPower": true,
  "keepDisplay": false
})";
  EXPECT_EQ(read_file(path), expected);
  EXPECT_EQ(load_keep_awake_settings(path), settings);

  // A one-off without an end, and none at all.
  settings.once = Once{};
  ASSERT_TRUE(save_keep_awake_settings(settings, path).ok());
  // A one-off without an end keeps its object with a null inside. Written as a plain null it would
  // read back as no one-off.
  EXPECT_NE(read_file(path).find("\"once\": {\n    \"until\": null\n  }"), std::string::npos);
  EXPECT_EQ(load_keep_awake_settings(path), settings);
  settings.once.reset();
  ASSERT_TRUE(save_keep_awake_settings(settings, path).ok());
  EXPECT_NE(read_file(path).find("\"once\": null,"), std::string::npos);
  EXPECT_EQ(load_keep_awake_settings(path), settings);
}

TEST(KeepAwakeSettingsFile, MissingOrInvalidFilesGiveNothing) {
  TempDir dir;
  auto path = dir / "keep-awake.json";
  EXPECT_FALSE(load_keep_awake_settings(std::nullopt));
  EXPECT_FALSE(load_keep_awake_settings(path));
  // The last text is valid JSON but its schedule has no days, so one bad entry discards the whole
  // file.
  for (const char* text : {"", "not json", R"({"schedules": [{"id": "a", "start": "1:00", "end": "2:00"}]})"}) {
    write_file(path, text);
    EXPECT_FALSE(load_keep_awake_settings(path)) << text;
  }
  // Unlike the empty file above, an empty object is a valid one and gives the defaults instead of
  // nothing.
  write_file(path, "{}");
  EXPECT_EQ(load_keep_awake_settings(path), Settings{});
}

TEST(KeepAwakeSettingsFile, SaveFailuresAnswerTheSentenceAndNoFolderWritesNothing) {
  TempDir dir;
  // With a plain file where the parent folder should be, the folder can't be made, and the
  // system's reason ends up in the sentence.
  write_file(dir / "blocker", "a file where a folder should be");
  auto saved = save_keep_awake_settings(Settings{}, dir / "blocker" / "keep-awake.json");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Couldn't save the keep-awake settings: Not a directory");
  // No path means there is nowhere to store anything; that counts as success, so the caller has no
  // failure to report.
  EXPECT_TRUE(save_keep_awake_settings(Settings{}, std::nullopt).ok());
}

TEST(KeepAwakeSettingsPath, LiesInTheApplicationDataFolder) {
  TempDir dir;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  // EXPECT carries on after a failure, so the variable is put back below in either case.
  EXPECT_EQ(keep_awake_settings_path(), dir / "app.quorvane.desktop" / "keep-awake.json");
  if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
}

TEST(KeepAwakeScheduleChecks, NameTheFirstScheduleThatCannotBeAccepted) {
  Settings settings;
  // The second and the fourth are both wrong. The check goes in list order and stops at the first,
  // so the fourth is named only after the second has been erased.
  settings.schedules = {schedule("1", "Fine", {0}, "9:00", "17:00"),
                        schedule("2", "Night", {1}, "22:00", "7"),
                        schedule("3", "Also fine", {2}, "1:00", "2:00"),
                        schedule("4", "Dayless", {}, "1:00", "2:00")};
  EXPECT_EQ(check_schedules(settings), "\"Night\" needs a start and an end time.");

  settings.schedules.erase(settings.schedules.begin() + 1);
  EXPECT_EQ(check_schedules(settings), "\"Dayless\" needs at least one day.");

  // Disabled schedules are checked too; day 7 is no day; an empty name leaves the quotes.
  EXPECT_EQ(check_schedules(Settings{std::nullopt, {schedule("x", "Off", {}, "1:00", "2:00", false)}}),
            "\"Off\" needs at least one day.");
  // One valid day doesn't make up for an invalid one: the 0 is fine, but the 7 still gets the list
  // refused.
  EXPECT_EQ(check_schedules(Settings{std::nullopt, {schedule("x", "Late", {0, 7}, "1:00", "2:00")}}),
            "\"Late\" needs at least one day.");
  EXPECT_EQ(check_schedules(Settings{std::nullopt, {schedule("x", "", {0}, "25:00", "2:00")}}),
            "\"\" needs a start and an end time.");
  // Equal times are accepted because they stand for the whole day, and 6 is the highest valid day.
  EXPECT_EQ(check_schedules(Settings{std::nullopt, {schedule("x", "Ok", {0, 6}, "1:00", "1:00")}}), std::nullopt);
}

TEST(KeepAwakeStateRecord, ReportsDefaultsBeforeTheFirstEvaluation) {
  // No evaluation has run and no environment was set, so the record has to come from the state's
  // own fields.
  KeepAwake state;
  state.workingHere = 3;
  Json record = keep_awake_state_json(state);
  EXPECT_EQ(record["settings"], settings_to_json(Settings{}));
  EXPECT_EQ(record["active"], false);
  EXPECT_TRUE(record["reason"].is_null());
  EXPECT_EQ(record["heldBackByBattery"], false);
  EXPECT_TRUE(record["onBattery"].is_null());
  EXPECT_EQ(record["workingHere"], 3);
  EXPECT_TRUE(record["error"].is_null());
  EXPECT_EQ(record["platform"], "linux");
}

}  // namespace
}  // namespace qv::keep_awake
