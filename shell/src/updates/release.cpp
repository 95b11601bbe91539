/*
 * Turns the update feed's answer into an update that can be offered, and prepares the texts around
 * it, from the feed address to the sentence shown on failure. The main path is read_release: it
 * parses the document, compares the offered version with the running one, and only for a newer one
 * goes on to the notes, date and package. The version and date helpers are strict parsers that
 * answer nothing for malformed text, which read_release turns into an error. Apart from reading
 * the environment and logging errors, the functions keep no state and work from their arguments
 * and constants.
 */
#include "updates/release.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

#include <QDate>
#include <QString>

namespace qv::updates {
namespace {

bool is_blank(const std::string& text) { return QString::fromStdString(text).trimmed().isEmpty(); }

std::optional<std::string> env_value(const char* name) {
  // A variable set to an empty value gives an empty string, not nothing. Callers that treat both
  // alike test for blank text themselves.
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a value that contains the placeholder isn't
  // expanded again and the loop ends.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A numeric identifier: digits without a leading zero (a lone "0" is fine).
bool numeric_identifier(std::string_view text) { return all_digits(text) && (text.size() == 1 || text[0] != '0'); }

// Checks a dot-separated list of letters, digits and hyphens in which no part is empty. With
// numbers_strict, which pre-releases use and build metadata doesn't, "rc.01" is refused for its
// leading zero.
bool dotted_identifiers(std::string_view text, bool numbers_strict) {
  if (text.empty()) return false;
  size_t start = 0;
  while (true) {
    size_t end = text.find('.', start);
    std::string_view part = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty()) return false;
    for (unsigned char c : part) {
      if (!std::isalnum(c) && c != '-') return false;
    }
    if (numbers_strict && all_digits(part) && !numeric_identifier(part)) return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// Gives at least one part and keeps empty ones, so "1..2" has three parts and fails the later
// number check rather than passing as two.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t end = text.find('.', start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Expects digits without leading zeros, so a longer text is the larger number and equal lengths
// compare as text: "9" is below "10". This works for numbers too large for an integer type, which
// pre-releases may hold.
int compare_numeric_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// Reads a fixed number of digits at `at`, advancing it.
std::optional<int> take_digits(std::string_view text, size_t& at, size_t count) {
  // The position moves only when all the digits were read; on failure it stays where it was.
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = text[at + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  at += count;
  return value;
}

// `allowed` is a set of single characters, not a sequence: "Tt " accepts any one of the three.
bool take_char(std::string_view text, size_t& at, std::string_view allowed) {
  if (at >= text.size() || allowed.find(text[at]) == std::string_view::npos) return false;
  ++at;
  return true;
}

std::string two_digits(int value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

// A missing key and a null both count as absent. The flag is only ever set, not cleared, so one
// flag can gather the outcome of several calls.
std::optional<std::string> optional_text(const Json& release, const char* key, bool& wrong_type) {
  auto it = release.find(key);
  if (it == release.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    wrong_type = true;
    return std::nullopt;
  }
  return it->get<std::string>();
}

}  // namespace

std::string platform_key() { return std::string(kTargetOs) + "-" + std::string(kTargetArch); }

UpdateEnvironment UpdateEnvironment::from_process() {
  return {env_value("QUORVANE_UPDATE_URL"), env_value("QUORVANE_UPDATE_UNATTENDED")};
}

std::string feed_address(const UpdateEnvironment& env, std::string_view builtin_feed) {
  if (env.url && !is_blank(*env.url)) return *env.url;
  return std::string(builtin_feed);
}

Json update_setup_json(const UpdateEnvironment& env, std::string_view builtin_feed, std::string_view version,
                       bool development) {
  // Stays empty for a missing or blank override, so the setup document shows an endpoint only when
  // one was given.
  std::string endpoint = env.url && !is_blank(*env.url) ? *env.url : std::string();
  // With no override the built-in feed is in use, which is the stable channel.
  bool stable = endpoint.empty() || endpoint == builtin_feed;
  Json setup;
  setup["version"] = std::string(version);
  setup["channel"] = stable ? "stable" : "custom";
  setup["endpoint"] = endpoint;
  setup["development"] = development;
  setup["platform"] = platform_key();
  // Only the exact text "1" turns this on; "true" or "1 " leaves it off.
  setup["unattended"] = env.unattended && *env.unattended == "1";
  return setup;
}

std::string fill_placeholders(std::string address, std::string_view current_version) {
  const std::pair<std::string_view, std::string_view> values[] = {
      {"current_version", current_version}, {"target", kTargetOs}, {"arch", kTargetArch}, {"bundle_type", kBundleType}};
  for (const auto& [name, value] : values) {
    std::string key(name);
    replace_all(address, "{{" + key + "}}", value);
    // A parsed address carries the braces percent-encoded, in either letter case.
    for (std::string_view open : {"%7B%7B", "%7b%7b"}) {
      // Opening and closing braces vary separately, which gives four encoded spellings, such as
      // %7B%7Btarget%7d%7d.
      for (std::string_view close : {"%7D%7D", "%7d%7d"}) {
        replace_all(address, std::string(open) + key + std::string(close), value);
      }
    }
  }
  return address;
}

std::optional<Version> parse_semver(std::string_view text) {
  Version version;
  std::string_view core = text;
  // Build metadata is cut off first because it may contain a hyphen: in "1.2.3+a-b" the search for
  // a pre-release would otherwise split inside it.
  if (size_t plus = core.find('+'); plus != std::string_view::npos) {
    version.build = std::string(core.substr(plus + 1));
    if (!dotted_identifiers(version.build, false)) return std::nullopt;
    core = core.substr(0, plus);
  }
  // Only the first hyphen separates, so "1.0.0-rc-1" has the pre-release "rc-1".
  if (size_t dash = core.find('-'); dash != std::string_view::npos) {
    version.prerelease = std::string(core.substr(dash + 1));
    if (!dotted_identifiers(version.prerelease, true)) return std::nullopt;
    core = core.substr(0, dash);
  }
  auto numbers = split_dots(core);
  if (numbers.size() != 3) return std::nullopt;
  unsigned long long* fields[3] = {&version.major, &version.minor, &version.patch};
  for (size_t i = 0; i < 3; ++i) {
    if (!numeric_identifier(numbers[i])) return std::nullopt;
    // from_chars reports a number that doesn't fit the field, which makes the version invalid
    // instead of wrapping round to a small one.
    auto [end, error] = std::from_chars(numbers[i].data(), numbers[i].data() + numbers[i].size(), *fields[i]);
    if (error != std::errc() || end != numbers[i].data() + numbers[i].size()) return std::nullopt;
  }
  return version;
}

// Answers -1, 0 or 1. Build metadata takes no part, so "1.0.0+1" and "1.0.0+2" are equal and
// neither is an update for the other.
int compare_versions(const Version& a, const Version& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  // A pre-release comes before its release.
  if (a.prerelease.empty() || b.prerelease.empty()) {
    if (a.prerelease.empty() == b.prerelease.empty()) return 0;
    return a.prerelease.empty() ? 1 : -1;
  }
  auto left = split_dots(a.prerelease);
  auto right = split_dots(b.prerelease);
  for (size_t i = 0; i < std::min(left.size(), right.size()); ++i) {
    bool left_number = all_digits(left[i]);
    bool right_number = all_digits(right[i]);
    int order;
    if (left_number && right_number) {
      // "beta.2" comes before "beta.10" here, while plain text order would put it after.
      order = compare_numeric_text(left[i], right[i]);
    } else if (left_number != right_number) {
      order = left_number ? -1 : 1;  // numbers sort before names
    } else {
      order = left[i] < right[i] ? -1 : (left[i] == right[i] ? 0 : 1);
    }
    if (order != 0) return order;
  }
  // All shared parts are equal, so the longer list is the later version: "alpha" comes before
  // "alpha.1".
  if (left.size() == right.size()) return 0;
  return left.size() < right.size() ? -1 : 1;
}

// Reads the text from left to right with one position that each step advances, and gives up at the
// first mismatch. The time is shown in the offset it was written with, not converted:
// "2024-05-01T09:03:07.120Z" becomes "2024-05-01 9:03:07.12 +00:00:00".
std::optional<std::string> display_date(std::string_view text) {
  size_t at = 0;
  auto year = take_digits(text, at, 4);
  if (!year || !take_char(text, at, "-")) return std::nullopt;
  auto month = take_digits(text, at, 2);
  if (!month || !take_char(text, at, "-")) return std::nullopt;
  auto day = take_digits(text, at, 2);
  if (!day || !take_char(text, at, "Tt ")) return std::nullopt;
  auto hour = take_digits(text, at, 2);
  if (!hour || !take_char(text, at, ":")) return std::nullopt;
  auto minute = take_digits(text, at, 2);
  if (!minute || !take_char(text, at, ":")) return std::nullopt;
  auto second = take_digits(text, at, 2);
  if (!second) return std::nullopt;
  // QDate refuses days the calendar doesn't have, such as 30 February. A leap second written as 60
  // is refused too.
  if (!QDate(*year, *month, *day).isValid() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;

  // Nanosecond precision; the display keeps the fewest digits that hold the value, at least one.
  std::string fraction;
  if (at < text.size() && text[at] == '.') {
    ++at;
    size_t start = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    // A dot must be followed by at least one digit.
    if (at == start) return std::nullopt;
    // Digits after the ninth are cut off, not rounded.
    fraction = std::string(text.substr(start, std::min<size_t>(at - start, 9)));
  }
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  // Whole seconds, whether written without a fraction or as ".000", end up as ".0".
  if (fraction.empty()) fraction = "0";

  char sign = '+';
  int offset_hours = 0, offset_minutes = 0;
  if (take_char(text, at, "Zz")) {
    // UTC
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    sign = text[at++];
    auto h = take_digits(text, at, 2);
    if (!h || !take_char(text, at, ":")) return std::nullopt;
    auto m = take_digits(text, at, 2);
    if (!m || *h > 23 || *m > 59) return std::nullopt;
    offset_hours = *h;
    offset_minutes = *m;
    // "-00:00" is shown as "+00:00", the same as "Z".
    if (offset_hours == 0 && offset_minutes == 0) sign = '+';
  } else {
    return std::nullopt;
  }
  // Anything left after the offset, even a space, makes the date invalid.
  if (at != text.size()) return std::nullopt;

  // The hour alone is left without a leading zero, and the closing ":00" stands for the offset's
  // seconds, which the input can't give.
  return std::to_string(*year) + "-" + two_digits(*month) + "-" + two_digits(*day) + " " + std::to_string(*hour) +
         ":" + two_digits(*minute) + ":" + two_digits(*second) + "." + fraction + " " + sign +
         two_digits(offset_hours) + ":" + two_digits(offset_minutes) + ":00";
}

Result<std::optional<Update>> read_release(std::string_view body, std::string_view current) {
  using Answer = Result<std::optional<Update>>;
  // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
  // line tests.
  Json release = Json::parse(body, nullptr, false);
  if (release.is_discarded() || !release.is_object()) {
    return Answer::fail("the update feed's answer isn't a release document.");
  }
  auto version_field = release.find("version");
  if (version_field == release.end() || !version_field->is_string()) {
    return Answer::fail("the release document has no version.");
  }
  std::string version = version_field->get<std::string>();
  auto offered = parse_semver(version);
  if (!offered) return Answer::fail("the release's version \"" + version + "\" isn't a semantic version.");
  auto running = parse_semver(current);
  if (!running) return Answer::fail("the running version \"" + std::string(current) + "\" isn't a semantic version.");
  // An equal or older release is a success without an update. It returns before the other fields
  // are read, so a bad date or a missing package in it causes no error.
  if (compare_versions(*offered, *running) <= 0) return std::optional<Update>();

  Update update;
  update.version = version;
  update.current = std::string(current);
  bool wrong_type = false;
  update.notes = optional_text(release, "notes", wrong_type);
  auto pub_date = optional_text(release, "pub_date", wrong_type);
  // Tested after both reads because they share the flag. Absent notes or an absent date are fine;
  // a number in either place is an error.
  if (wrong_type) return Answer::fail("the release document's notes or date aren't text.");
  if (pub_date) {
    update.date = display_date(*pub_date);
    if (!update.date) return Answer::fail("the release date \"" + *pub_date + "\" isn't a date and time.");
  }

  // The package: this platform's entry (its kind-specific key first), or the top-level one.
  const Json* entry = &release;
  if (auto platforms = release.find("platforms"); platforms != release.end() && !platforms->is_null()) {
    if (!platforms->is_object()) return Answer::fail("the release document's platforms aren't an object.");
    // Once the document lists platforms, the top-level package no longer counts, so a list without
    // this platform fails below.
    entry = nullptr;
    for (const std::string& key : {platform_key() + "-" + std::string(kBundleType), platform_key()}) {
      if (auto found = platforms->find(key); found != platforms->end()) {
        // The first key found wins. If its entry turns out incomplete, the general platform key
        // isn't tried.
        entry = &*found;
        break;
      }
    }
    if (!entry) return Answer::fail("the release has no package for " + platform_key() + ".");
  }
  // The order matters: contains answers false on a non-object, and indexing a const object is
  // defined only for keys that exist.
  if (!entry->is_object() || !entry->contains("url") || !(*entry)["url"].is_string() ||
      !entry->contains("signature") || !(*entry)["signature"].is_string()) {
    return Answer::fail("the release document doesn't say where the package for " + platform_key() +
                        " is and how it is signed.");
  }
  update.url = (*entry)["url"].get<std::string>();
  update.signature = (*entry)["signature"].get<std::string>();
  // entry may point into release, so the address and signature must be copied out before the
  // document is moved away.
  update.release = std::move(release);
  return std::optional<Update>(std::move(update));
}

Json update_info_json(const Update& update) {
  Json info;
  info["version"] = update.version;
  info["current"] = update.current;
  // Absent notes and dates are written as null, so the document has the same keys for each update.
  info["notes"] = update.notes ? Json(*update.notes) : Json(nullptr);
  info["date"] = update.date ? Json(*update.date) : Json(nullptr);
  return info;
}

std::string update_error_message(const std::string& error) {
  // The full error goes to the error stream because the signature and network sentences below
  // leave it out.
  std::cerr << "Quorvane: update: " << error << std::endl;
  std::string lower = error;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // The sentence is chosen by words in the error text, so rewording an error elsewhere can change
  // what the user sees. Signature is looked for first and wins when an error also mentions the
  // network.
  if (lower.find("signature") != std::string::npos) {
    return "The update's signature didn't match, so it wasn't installed.";
  }
  for (const char* word : {"network", "connect", "dns", "timed out"}) {
    if (lower.find(word) != std::string::npos) {
      return "Couldn't reach the update server. Check your connection and try again.";
    }
  }
  // Uses the original text rather than the lower-case copy, so version numbers and quoted values
  // keep their case.
  return "The update didn't go through: " + error;
}

}  // namespace qv::updates
