// The version recorded at each start and what start-up learns from it.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "updates/last_version.h"

namespace {

using qv::updates::check_last_version;

// Calls check_last_version on a folder inside a temporary directory, then checks its answer and
// the bytes left in the record. The answer is true only when a readable record names another
// version; a missing or unreadable one gives false, yet the current version is still written. The
// write helper plays an earlier start, creating the folder if needed, and read returns the raw
// bytes so that line ends count.
struct LastVersion : ::testing::Test {
  QTemporaryDir dir;
  std::string folder() const { return (dir.path() + "/app.quorvane.desktop").toStdString(); }
  std::string record() const { return folder() + "/last-version"; }
  void write(const std::string& bytes) {
    std::filesystem::create_directories(folder());
    std::ofstream(record(), std::ios::binary) << bytes;
  }
  std::string read() const {
    std::ifstream in(record(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  size_t entries() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder()), {}));
  }
};

TEST_F(LastVersion, FirstStartRecordsWithoutReportingAChange) {
  EXPECT_FALSE(check_last_version(folder(), "0.6.9"));
  EXPECT_EQ(read(), "0.6.9");
  EXPECT_EQ(entries(), 1u);  // written through a temporary file that is gone
}

TEST_F(LastVersion, SameVersionWithLineEndIsNotRewritten) {
  write("0.6.9\r\n");
  EXPECT_FALSE(check_last_version(folder(), "0.6.9"));
  // A rewrite would have dropped the line end, so its presence shows the file was left alone.
  EXPECT_EQ(read(), "0.6.9\r\n");
}

TEST_F(LastVersion, AnotherVersionReportsOnceAndIsReplaced) {
  write("0.6.8");
  EXPECT_TRUE(check_last_version(folder(), "0.6.9"));
  EXPECT_EQ(read(), "0.6.9");
  EXPECT_FALSE(check_last_version(folder(), "0.6.9"));
}

TEST_F(LastVersion, BytesThatAreNotTextCountAsUnreadable) {
  // The byte 0xff can't occur in UTF-8.
  write("\xff\xfe\x30\x2e\x36");
  EXPECT_FALSE(check_last_version(folder(), "0.6.9"));
  EXPECT_EQ(read(), "0.6.9");
}

TEST_F(LastVersion, FailedWriteStillReportsAndReportsAgainNextTime) {
  write("0.6.8");
  // The failing writer leaves 0.6.8 in place, so the second call sees the same change again.
  auto failing = [](const std::string&, std::string_view) { return false; };
  EXPECT_TRUE(check_last_version(folder(), "0.6.9", failing));
  EXPECT_TRUE(check_last_version(folder(), "0.6.9", failing));
  EXPECT_EQ(read(), "0.6.8");
}

TEST_F(LastVersion, UnknownFolderTouchesNothing) {
  bool wrote = false;
  EXPECT_FALSE(check_last_version(std::nullopt, "0.6.9", [&](const std::string&, std::string_view) {
    wrote = true;
    return true;
  }));
  EXPECT_FALSE(wrote);
}

TEST_F(LastVersion, LivesInTheRoamingDataFolder) {
  QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  // Makes the call without arguments resolve to the same path that folder() builds.
  qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
  EXPECT_FALSE(check_last_version());
  EXPECT_EQ(read(), "0.6.9");
  write("0.1.0");
  EXPECT_TRUE(check_last_version());
  if (saved.isNull()) qunsetenv("XDG_CONFIG_HOME"); else qputenv("XDG_CONFIG_HOME", saved);
}

}  // namespace
