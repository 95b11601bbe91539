// The whole update path against a feed on 127.0.0.1: check, pending update, download with
// progress, signature check, and the verified bytes started as the installer (a stand-in that
// records how it was started). Key pairs are made by the test.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "updates/updater.h"
#include "updates_loopback_server.h"
#include "updates_signing.h"

namespace {

using namespace qv::updates;
using qv::Json;
using qv::testing::base64;
using qv::testing::LoopbackServer;
using Route = qv::testing::LoopbackServer::Route;
using qv::testing::SigningKey;

const std::string kReach = "Couldn't reach the update server. Check your connection and try again.";
const std::string kSignature = "The update's signature didn't match, so it wasn't installed.";
const std::string kCheckFirst = "Check for updates first.";

std::string read_file(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Drops the newlines and spaces that end a record file so it compares equal to a plain string;
// text made only of these becomes empty.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// googletest builds a new fixture for each test, so keys, offers, progress and both folders start
// fresh every time.
struct UpdateFlow : ::testing::Test {
  LoopbackServer server;
  SigningKey key = SigningKey::make();
  // The package is the stand-in installer itself, so starting it records what ran.
  std::string package = read_file(QV_TEST_SOURCE_DIR "/standins/update-installer");
  QTemporaryDir temp_root;  // where the updater makes its private installer folder
  QTemporaryDir record;     // where the stand-in installer writes what it saw
  Pending pending;
  std::vector<Json> progress;
  bool exited = false;

  void SetUp() override {
    // read_file reports no error of its own: a file that can't be opened comes back as an empty
    // string.
    ASSERT_FALSE(package.empty());
    // Set before anything is started, because a child process gets its environment when it is
    // launched.
    qputenv("QV_INSTALLER_RECORD", record.path().toUtf8());
    serve_release("0.7.0", key.sign(package));
    server.route("/pkg/quorvane-0.7.0.run", Route::with(200, package));
  }

  // The route carries the running version, 0.6.9, while version is the one on offer. Calling this
  // again replaces the earlier document, which is how a test changes the offer; the package
  // address stays the same whatever the version.
  void serve_release(const std::string& version, const std::string& signature) {
    Json release = {{"version", version},
                    {"notes", "Faster huddles."},
                    {"pub_date", "2025-03-04T09:00:00Z"},
                    {"platforms",
                     {{"linux-x86_64-run", {{"url", server.url("/pkg/quorvane-0.7.0.run")}, {"signature", base64(signature)}}}}}};
    server.route("/feed/linux/x86_64/0.6.9", Route::with(200, release.dump()));
  }

  // The address is a template that ends up as /feed/linux/x86_64/0.6.9?kind=run, and the server
  // matches routes without the query. The second address is under the reserved .invalid domain, so
  // it can't resolve to a real host. An empty public_key means the fixture's own key.
  CheckSettings settings(std::string public_key = {}) const {
    UpdateEnvironment env{server.url("/feed/{{target}}/{{arch}}/{{current_version}}?kind={{bundle_type}}"), std::nullopt};
    return {env, "https://updates.invalid/quorvane/desktop/latest.json",
            public_key.empty() ? key.public_base64() : public_key, "0.6.9"};
  }

  qv::Result<Json> check(const CheckSettings& with) { return check_for_update(with, pending); }
  qv::Result<Json> check() { return check(settings()); }

  // The hooks keep the install inside the test: exit_program only sets a flag instead of ending
  // the process, and temp_root puts the installer folder where leftovers can count it.
  qv::Result<Json> install(std::string public_key = {}) {
    InstallHooks hooks;
    hooks.temp_root = temp_root.path().toStdString();
    hooks.exit_program = [this] { exited = true; };
    return install_update(pending, public_key.empty() ? key.public_base64() : public_key,
                          [this](const Json& message) { progress.push_back(message); }, hooks);
  }

  bool installer_ran() {
    // The installer runs as a program of its own; give it time to finish writing its record.
    for (int i = 0; i < 200 && !QFile::exists(record.filePath("done")); ++i) QThread::msleep(25);
    return QFile::exists(record.filePath("done"));
  }

  // Counts only the direct entries of temp_root; the empty braces make the end iterator. Zero
  // means no installer folder was left behind.
  size_t leftovers() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(temp_root.path().toStdString()), {}));
  }

  // Expects "started", at least one "progress" and "finished", hence the minimum of three
  // messages. Without a total, "started" must carry null.
  void expect_progress(std::optional<std::int64_t> total) {
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front(), (Json{{"event", "started"}, {"total", total ? Json(*total) : Json(nullptr)}}));
    EXPECT_EQ(progress.back(), (Json{{"event", "finished"}}));
    std::int64_t last = 0;
    // Skips the first and last message. Since last starts at 0, each step must add bytes, and even
    // a first step of 0 fails.
    for (size_t i = 1; i + 1 < progress.size(); ++i) {
      ASSERT_EQ(progress[i]["event"], "progress") << progress[i].dump();
      std::int64_t downloaded = progress[i]["downloaded"].get<std::int64_t>();
      EXPECT_GT(downloaded, last);
      last = downloaded;
    }
    EXPECT_EQ(last, static_cast<std::int64_t>(package.size()));
  }
};

TEST_F(UpdateFlow, CheckDownloadVerifyAndStartTheVerifiedBytes) {
  auto info = check();
  ASSERT_TRUE(info.ok()) << info.error();
  // The feed's 2025-03-04T09:00:00Z is reported in another form, with no leading zero on the hour
  // and the offset spelled out.
  EXPECT_EQ(*info, (Json{{"version", "0.7.0"}, {"current", "0.6.9"}, {"notes", "Faster huddles."},
                         {"date", "2025-03-04 9:00:00.0 +00:00:00"}}));
  EXPECT_EQ(server.requests().at(0).target, "/feed/linux/x86_64/0.6.9?kind=run");
  ASSERT_TRUE(pending.peek());

  auto installed = install();
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_TRUE(installed->is_null());
  EXPECT_TRUE(exited);
  // A successful install uses up the offer too.
  EXPECT_FALSE(pending.peek());
  expect_progress(static_cast<std::int64_t>(package.size()));

  ASSERT_TRUE(installer_ran());
  EXPECT_EQ(read_file(record.filePath("installer.bin")), package);
  // Mode 700 lets only the owner enter the folder or change what is in it.
  EXPECT_EQ(trimmed(read_file(record.filePath("folder-mode"))), "700");
  EXPECT_EQ(trimmed(read_file(record.filePath("args"))), "--update --passive");
  // rfind with position 0 is a starts-with test, so this checks that the folder lies under
  // temp_root.
  EXPECT_EQ(trimmed(read_file(record.filePath("folder"))).rfind(temp_root.path().toStdString(), 0), 0u);
}

TEST_F(UpdateFlow, ProgressWithoutATotal) {
  // Replaces the route from SetUp. With no Content-Length, the closing connection marks the end of
  // the body and the total is unknown.
  server.route("/pkg/quorvane-0.7.0.run", Route::with(200, package).without_length());
  ASSERT_TRUE(check().ok());
  auto installed = install();
  ASSERT_TRUE(installed.ok()) << installed.error();
  expect_progress(std::nullopt);
  ASSERT_TRUE(installer_ran());
  EXPECT_EQ(read_file(record.filePath("installer.bin")), package);
}

TEST_F(UpdateFlow, NoContentAfterAnOfferEmptiesThePendingUpdate) {
  ASSERT_TRUE(check().ok());
  ASSERT_TRUE(pending.peek());
  server.route("/feed/linux/x86_64/0.6.9", Route::with(204));
  auto none = check();
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_TRUE(none->is_null());
  EXPECT_FALSE(pending.peek());
  EXPECT_EQ(install().error(), kCheckFirst);
}

TEST_F(UpdateFlow, NothingNewerEmptiesThePendingUpdate) {
  ASSERT_TRUE(check().ok());
  // The offered version equals the running one, so the check succeeds with null just as a 204
  // does.
  serve_release("0.6.9", key.sign(package));
  auto none = check();
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->is_null());
  EXPECT_FALSE(pending.peek());
}

TEST_F(UpdateFlow, FailedChecksAnswerTheirSentenceAndKeepThePendingUpdate) {
  ASSERT_TRUE(check().ok());
  struct Case {
    const char* name;
    std::string address;
    std::string sentence;
  };
  // Addresses in 192.0.2.x are reserved for documentation. The sentences expected for them concern
  // the scheme, not whether the host can be reached.
  const Case cases[] = {
      {"server error", server.url("/broken"),
       "The update didn't go through: the update server answered with HTTP status 500."},
      {"refused connection", "http://127.0.0.1:" + std::to_string(LoopbackServer::closed_port()) + "/feed", kReach},
      {"not an address", "not a url at all", "The update address isn't a valid URL."},
      {"plain HTTP elsewhere", "http://192.0.2.1/feed.json",
       "The update didn't go through: updates are fetched over HTTPS only, and http://192.0.2.1/feed.json isn't an "
       "HTTPS address."},
      {"redirect to plain HTTP elsewhere", server.url("/moved"),
       "The update didn't go through: the update server redirected to an address this program won't use: updates "
       "are fetched over HTTPS only, and http://192.0.2.1/feed.json isn't an HTTPS address."},
  };
  server.route("/broken", Route::with(500, "oops"));
  server.route("/moved", Route::with(302).header("Location", "http://192.0.2.1/feed.json"));
  for (const Case& c : cases) {
    CheckSettings with = settings();
    with.env.url = c.address;
    auto answer = check(with);
    ASSERT_FALSE(answer.ok()) << c.name;
    EXPECT_EQ(answer.error(), c.sentence) << c.name;
    // A failed check leaves the earlier offer alone, so the single successful check at the top
    // serves every case.
    EXPECT_TRUE(pending.peek()) << c.name;
  }
}

TEST_F(UpdateFlow, RedirectsOnThisComputerAreFollowed) {
  server.route("/moved", Route::with(302).header("Location", server.url("/feed/linux/x86_64/0.6.9")));
  CheckSettings with = settings();
  with.env.url = server.url("/moved");
  auto info = check(with);
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ((*info)["version"], "0.7.0");
}

TEST_F(UpdateFlow, NothingUnverifiedIsEverStarted) {
  SigningKey other = SigningKey::make();
  std::array<std::uint8_t, 8> stranger_id{9, 9, 9, 9, 9, 9, 9, 9};
  std::string tampered = package + "\nrm -rf \"$HOME\"\n";
  std::string good = key.sign(package);
  std::string forged_comment = good;
  // The searched text is 18 characters long, so the "x" becomes the first character of the comment
  // itself. Its leading newline keeps the search from matching inside "untrusted comment: ".
  forged_comment.insert(forged_comment.find("\ntrusted comment: ") + 18, "x");

  struct Case {
    const char* name;
    std::string served;
    std::string signature;
    std::string public_key;
  };
  // An empty key means the fixture's own. Only "wrong key" changes the key that verifies; the
  // other cases change the package or its signature.
  const Case cases[] = {
      {"tampered package", tampered, good, ""},
      {"wrong key", package, good, other.public_base64()},
      {"signed by another key under our id", package, other.sign(package, SigningKey::claiming(key.id)), ""},
      {"wrong key id", package, key.sign(package, SigningKey::claiming(stranger_id)), ""},
      {"tampered trusted comment", package, forged_comment, ""},
  };
  for (const Case& c : cases) {
    // Progress is cleared for each case, so the "finished" checked below belongs to this download
    // and not to an earlier one.
    progress.clear();
    serve_release("0.7.0", c.signature);
    server.route("/pkg/quorvane-0.7.0.run", Route::with(200, c.served));
    ASSERT_TRUE(check().ok()) << c.name;
    auto installed = install(c.public_key);
    ASSERT_FALSE(installed.ok()) << c.name;
    EXPECT_EQ(installed.error(), kSignature) << c.name;
    EXPECT_EQ(progress.back(), (Json{{"event", "finished"}})) << c.name;  // verified after the download
    EXPECT_FALSE(exited) << c.name;
    EXPECT_EQ(leftovers(), 0u) << c.name;
    // The refused install has already used up the offer, so a retry needs a new check.
    EXPECT_EQ(install().error(), kCheckFirst) << c.name;
  }
  EXPECT_FALSE(QFile::exists(record.filePath("done")));
}

TEST_F(UpdateFlow, FailedDownloadDropsThePendingUpdate) {
  ASSERT_TRUE(check().ok());
  server.route("/pkg/quorvane-0.7.0.run", Route::with(404));
  EXPECT_EQ(install().error(),
            "The update didn't go through: the update server answered the package download with HTTP status 404.");
  // The 404 is reported before any "started" message, so a page never sees a download begin.
  EXPECT_TRUE(progress.empty());
  EXPECT_EQ(install().error(), kCheckFirst);
  EXPECT_EQ(leftovers(), 0u);
}

TEST_F(UpdateFlow, InstallWithoutACheck) { EXPECT_EQ(install().error(), kCheckFirst); }

TEST(UpdateRestart, DropsTheAtLoginArgument) {
  // Every occurrence of the argument goes, not just the first, and the rest keep their order.
  EXPECT_EQ(restart_arguments({"/opt/quorvane/quorvane", "--at-login", "--verbose", "--at-login"}),
            (std::vector<std::string>{"/opt/quorvane/quorvane", "--verbose"}));
}

}  // namespace
