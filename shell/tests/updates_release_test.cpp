// The update feed's rules without a network: versions, release dates, the release document, the
// environment overrides, the feed address placeholders and the sentences errors become.
#include <gtest/gtest.h>

#include "config.h"
#include "updates/release.h"

namespace {

using namespace qv::updates;
using qv::Json;

// Reduces a comparison result to -1, 0 or 1, so the cases below pin only the direction of
// compare_versions and not the size of the number it returns.
int sign_of(int value) { return (value > 0) - (value < 0); }

// Each pair is compared both ways round, so a comparison that is right for (a, b) but doesn't flip
// its sign for (b, a) fails too.
TEST(UpdateVersions, OrderFollowsSemanticVersioning) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // Numbers compare as numbers, so 0.6.10 is above 0.6.9 although it sorts lower as text. A
  // pre-release is below its release, a shorter pre-release is below the same one with more parts,
  // and a numeric part is below a word. What follows "+" doesn't count: "+x" and "+y" are equal.
  const Case cases[] = {
      {"0.6.9", "0.6.9", 0},           {"0.6.10", "0.6.9", 1},          {"0.7.0", "0.6.99", 1},
      {"1.0.0", "0.99.99", 1},         {"10.0.0", "9.9.9", 1},          {"1.0.0-alpha", "1.0.0", -1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1}, {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1}, {"1.0.0-rc.1", "1.0.0", -1}, {"1.0.0+build.5", "1.0.0", 0},
      {"1.0.0-rc.1+x", "1.0.0-rc.1+y", 0}, {"0.6.9-1", "0.6.9-a", -1},
  };
  for (const Case& c : cases) {
    auto a = parse_semver(c.a);
    auto b = parse_semver(c.b);
    // Stops the test here because the next lines dereference both results.
    ASSERT_TRUE(a && b) << c.a << " / " << c.b;
    EXPECT_EQ(sign_of(compare_versions(*a, *b)), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(sign_of(compare_versions(*b, *a)), -c.order) << c.b << " vs " << c.a;
  }
}

TEST(UpdateVersions, RefusesWhatIsNotASemanticVersion) {
  // Near misses: too few or too many parts, leading zeros, empty pre-release or build parts, a "v"
  // prefix and surrounding spaces, which must not be trimmed away. The last one is 2^64, one more
  // than an unsigned 64-bit number holds, so it has to be refused and not wrap round to 0.0.0.
  for (const char* text : {"", "1.0", "1.0.0.0", "01.0.0", "1.0.0-", "1.0.0-01", "1.0.0+", "v1.0.0", " 1.0.0",
                           "1.0.0 ", "1..0", "1.0.0-a..b", "1.0.x", "18446744073709551616.0.0"}) {
    EXPECT_FALSE(parse_semver(text)) << "'" << text << "'";
  }
}

TEST(UpdateDates, DisplayForm) {
  // The hour loses its leading zero, the fraction loses trailing zeros but keeps at least one
  // digit, and the offset gains seconds: 09:00:00.120+02:00 becomes 9:00:00.12 +02:00:00. A
  // missing fraction shows as .0, and -00:00 turns into +00:00:00. Lower-case "t" and "z", or a
  // space in place of the "T", are accepted.
  const std::pair<const char*, const char*> cases[] = {
      {"2025-03-04T09:00:00Z", "2025-03-04 9:00:00.0 +00:00:00"},
      {"2025-03-04T09:00:00.120+02:00", "2025-03-04 9:00:00.12 +02:00:00"},
      {"2025-12-31T23:59:59.000000001-05:30", "2025-12-31 23:59:59.000000001 -05:30:00"},
      {"2024-02-29t00:05:07.5z", "2024-02-29 0:05:07.5 +00:00:00"},
      {"2025-03-04T10:11:12.000-00:00", "2025-03-04 10:11:12.0 +00:00:00"},
      {"2025-03-04 10:11:12+14:00", "2025-03-04 10:11:12.0 +14:00:00"},
  };
  // A refused date shows up as "(none)" in the failure message instead of dereferencing an empty
  // optional.
  for (const auto& [input, expected] : cases) EXPECT_EQ(display_date(input).value_or("(none)"), expected) << input;
  // Covers a day the month doesn't have, hour 24, a missing time or offset, an offset without its
  // colon, a dot with no digits after it, and text left over after a complete date.
  for (const char* bad : {"2025-02-30T00:00:00Z", "2025-03-04", "2025-03-04T24:00:00Z", "2025-03-04T09:00:00",
                          "2025-03-04T09:00:00+0200", "2025-03-04T09:00:00.Z", "2025-3-4T09:00:00Z", "yesterday",
                          "2025-03-04T09:00:00Z trailing"}) {
    EXPECT_FALSE(display_date(bad)) << bad;
  }
}

// Taking Json by value lets the tests pass brace lists directly; the result is the body text
// read_release parses.
std::string document(Json release) { return release.dump(); }

TEST(UpdateRelease, PicksThisPlatformsPackage) {
  const Json entry_kind = {{"url", "https://u/kind.run"}, {"signature", "sig-kind"}};
  const Json entry_plain = {{"url", "https://u/plain"}, {"signature", "sig-plain"}};
  const Json entry_other = {{"url", "https://u/other.exe"}, {"signature", "sig-other"}};
  struct Case {
    const char* name;
    Json release;
    std::string url;  // empty: an error naming this platform
  };
  // Lookup order for the package: the platform key with the "-run" suffix, then the bare platform
  // key, then the top-level url and signature. The first case holds both platform keys, so it
  // fails if the bare one wins.
  const Case cases[] = {
      {"kind-specific key first",
       {{"version", "0.7.0"},
        {"platforms", {{"linux-x86_64", entry_plain}, {"linux-x86_64-run", entry_kind}, {"windows-x86_64", entry_other}}}},
       "https://u/kind.run"},
      {"platform key alone", {{"version", "0.7.0"}, {"platforms", {{"linux-x86_64", entry_plain}}}}, "https://u/plain"},
      {"top level", {{"version", "0.7.0"}, {"url", "https://u/top"}, {"signature", "s"}}, "https://u/top"},
      {"only other platforms", {{"version", "0.7.0"}, {"platforms", {{"windows-x86_64-nsis", entry_other}}}}, ""},
      {"entry without signature", {{"version", "0.7.0"}, {"platforms", {{"linux-x86_64", {{"url", "https://u"}}}}}}, ""},
  };
  for (const Case& c : cases) {
    auto read = read_release(document(c.release), "0.6.9");
    if (c.url.empty()) {
      ASSERT_FALSE(read.ok()) << c.name;
      EXPECT_NE(read.error().find("linux-x86_64"), std::string::npos) << read.error();
      // update_error_message picks the signature sentence for an error that contains that word, so
      // a package entry lacking its signature must be reported in other words.
      EXPECT_EQ(read.error().find("signature"), std::string::npos) << "would read as a bad signature: " << read.error();
    } else {
      // A successful read may still be empty, which means nothing newer is on offer; both levels
      // are checked before the url is read.
      ASSERT_TRUE(read.ok() && read->has_value()) << c.name << (read.ok() ? "" : ": " + read.error());
      EXPECT_EQ((*read)->url, c.url) << c.name;
    }
  }
}

TEST(UpdateRelease, OffersOnlyNewerVersions) {
  // The same version, an older one, a pre-release of the running one and a build variant of it.
  // The last compares equal, so it is no update either.
  for (const char* version : {"0.6.9", "0.6.8", "0.6.9-rc.1", "0.6.9+later"}) {
    // The document is otherwise complete, so the version alone decides that nothing is offered.
    auto read = read_release(document({{"version", version}, {"url", "https://u"}, {"signature", "s"}}), "0.6.9");
    ASSERT_TRUE(read.ok()) << version;
    EXPECT_FALSE(read->has_value()) << version;
  }
  auto read = read_release(document({{"version", "0.6.10"}, {"url", "https://u"}, {"signature", "s"}}), "0.6.9");
  ASSERT_TRUE(read.ok() && read->has_value());
}

TEST(UpdateRelease, InfoCarriesNotesAndDateOrNulls) {
  auto bare = read_release(document({{"version", "0.7.0"}, {"url", "https://u"}, {"signature", "s"}}), "0.6.9");
  ASSERT_TRUE(bare.ok() && bare->has_value());
  // Comparing the dumped text also pins the key order and that absent notes and date appear as
  // null rather than being left out.
  EXPECT_EQ(update_info_json(**bare).dump(),
            R"({"version":"0.7.0","current":"0.6.9","notes":null,"date":null})");

  Json full = {{"version", "0.7.0"}, {"notes", "Faster huddles."}, {"pub_date", "2025-03-04T09:00:00Z"},
               {"url", "https://u"}, {"signature", "s"}};
  auto read = read_release(document(full), "0.6.9");
  ASSERT_TRUE(read.ok() && read->has_value());
  EXPECT_EQ(update_info_json(**read).dump(),
            R"({"version":"0.7.0","current":"0.6.9","notes":"Faster huddles.","date":"2025-03-04 9:00:00.0 +00:00:00"})");
  // The whole document is kept as it was read, including the url and signature that
  // update_info_json leaves out.
  EXPECT_EQ((*read)->release, Json::parse(document(full)));
  EXPECT_EQ((*read)->signature, "s");
}

TEST(UpdateRelease, RefusesUnusableDocuments) {
  // In turn: not JSON, not an object, no version, a version that is a number, one that isn't
  // semantic, an unreadable date, notes that aren't text, and platforms that aren't an object. A
  // bad optional field refuses the whole document instead of being ignored.
  for (const std::string& body :
       {std::string("not json"), std::string("[1]"), document({{"url", "https://u"}}),
        document({{"version", 7}}), document({{"version", "seven"}}),
        document({{"version", "0.7.0"}, {"pub_date", "soon"}, {"url", "https://u"}, {"signature", "s"}}),
        document({{"version", "0.7.0"}, {"notes", 5}, {"url", "https://u"}, {"signature", "s"}}),
        document({{"version", "0.7.0"}, {"platforms", "linux"}})}) {
    auto read = read_release(body, "0.6.9");
    ASSERT_FALSE(read.ok()) << body;
    // rfind with position 0 tests for a prefix. It also means none of these errors may contain
    // wording that selects the connection or signature sentence.
    EXPECT_EQ(update_error_message(read.error()).rfind("The update didn't go through: ", 0), 0u) << read.error();
  }
}

TEST(UpdateSetup, EnvironmentTable) {
  const std::string builtin = qv::config::update_feed_url();
  struct Case {
    std::optional<std::string> url;
    std::optional<std::string> unattended;
    std::string endpoint;
    std::string channel;
    bool is_unattended;
    std::string feed;  // the address a check uses
  };
  // A blank url counts as unset, while any other is kept exactly, spaces included. The channel is
  // "custom" as soon as the url differs from the built-in one, even by a trailing slash. Only the
  // exact text "1" turns unattended on; " 1", "1 " and "true" don't.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "", "stable", false, builtin},
      {"", "1", "", "stable", true, builtin},
      {"  \t ", "true", "", "stable", false, builtin},
      {builtin, " 1", builtin, "stable", false, builtin},
      {builtin + "/", "1 ", builtin + "/", "custom", false, builtin + "/"},
      {" https://feed.example/latest.json ", "0", " https://feed.example/latest.json ", "custom", false,
       " https://feed.example/latest.json "},
  };
  for (const Case& c : cases) {
    UpdateEnvironment env{c.url, c.unattended};
    Json setup = update_setup_json(env, builtin, "0.6.9", false);
    Json expected = {{"version", "0.6.9"},     {"channel", c.channel},          {"endpoint", c.endpoint},
                     {"development", false},   {"platform", "linux-x86_64"},    {"unattended", c.is_unattended}};
    EXPECT_EQ(setup, expected) << c.url.value_or("(unset)");
    // The address a check uses must agree with the reported endpoint, falling back to the built-in
    // one where that is empty.
    EXPECT_EQ(feed_address(env, builtin), c.feed) << c.url.value_or("(unset)");
  }
}

TEST(UpdateFeed, PlaceholdersPlainAndPercentEncoded) {
  // A placeholder that occurs twice is filled in both places.
  EXPECT_EQ(fill_placeholders("https://u/{{target}}/{{arch}}/{{current_version}}?kind={{bundle_type}}&v={{current_version}}",
                              "0.6.9"),
            "https://u/linux/x86_64/0.6.9?kind=run&v=0.6.9");
  // Braces may arrive percent-encoded, with upper-case or lower-case hex digits.
  EXPECT_EQ(fill_placeholders("https://u/%7B%7Btarget%7D%7D-%7b%7barch%7d%7d/%7B%7Bcurrent_version%7D%7D", "0.6.9"),
            "https://u/linux-x86_64/0.6.9");
  // An unknown name stays in the address as written and is no error.
  EXPECT_EQ(fill_placeholders("https://u/{{unknown}}/latest.json", "0.6.9"), "https://u/{{unknown}}/latest.json");
}

TEST(UpdateErrors, ThreeSentences) {
  const std::string reach = "Couldn't reach the update server. Check your connection and try again.";
  const std::string signature = "The update's signature didn't match, so it wasn't installed.";
  // The signature test comes before the connection test, as the error naming both shows, and
  // ignores case. Mentioning the update server isn't enough for the connection sentence: an HTTP
  // 500 means it was reached. The general sentence keeps the error's own capitals.
  const std::pair<std::string, std::string> cases[] = {
      {"couldn't connect to the update server: Connection refused.", reach},
      {"the update server timed out.", reach},
      {"DNS lookup failed", reach},
      {"Network is unreachable", reach},
      {"the Signature doesn't match; network fine", signature},
      {"the update server answered with HTTP status 500.",
       "The update didn't go through: the update server answered with HTTP status 500."},
      {"Odd CASE kept", "The update didn't go through: Odd CASE kept"},
  };
  for (const auto& [error, sentence] : cases) EXPECT_EQ(update_error_message(error), sentence) << error;
}

}  // namespace
