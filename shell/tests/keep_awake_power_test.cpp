// Reading the power source from a power_supply class folder.
#include <gtest/gtest.h>

#include "keep_awake_test_support.h"
#include "platform/power_status.h"

namespace qv::platform {
namespace {

using keep_awake::testing::TempDir;
using keep_awake::testing::write_file;

// Lays out one supply as sysfs does: a folder per device and a file per attribute. The added line
// break is there in the real files too, so the reader has to cope with it.
void supply(const TempDir& root, const std::string& name, std::map<std::string, std::string> files) {
  std::filesystem::create_directories(root / name);
  for (const auto& [file, text] : files) write_file(root / name / file, text + "\n");
}

TEST(PowerSourceFromSysfs, ReadsMainsBatteryAndUnknown) {
  {
    TempDir root;
    supply(root, "AC", {{"type", "Mains"}, {"online", "1"}});
    supply(root, "BAT0", {{"type", "Battery"}, {"status", "Charging"}});
    EXPECT_EQ(power_source_from_sysfs(root.path()), PowerSource::Mains);
  }
  {
    TempDir root;
    supply(root, "AC", {{"type", "Mains"}, {"online", "0"}});
    // An offline mains adapter next to a battery means battery, even when the status isn't
    // "Discharging".
    supply(root, "BAT0", {{"type", "Battery"}, {"status", "Not charging"}});
    EXPECT_EQ(power_source_from_sysfs(root.path()), PowerSource::Battery);
  }
  {
    TempDir root;
    // Without a mains entry, a discharging battery is enough to decide.
    supply(root, "BAT0", {{"type", "Battery"}, {"status", "Discharging"}});
    EXPECT_EQ(power_source_from_sysfs(root.path()), PowerSource::Battery);
  }
  {
    TempDir root;  // a desktop with a wireless mouse: the mouse's battery says nothing about us
    supply(root, "hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}});
    EXPECT_EQ(power_source_from_sysfs(root.path()), PowerSource::Unknown);
  }
  {
    TempDir root;
    EXPECT_EQ(power_source_from_sysfs(root.path()), PowerSource::Unknown);
    // A folder that doesn't exist gives the same answer as an empty one, not an error.
    EXPECT_EQ(power_source_from_sysfs(root / "missing"), PowerSource::Unknown);
  }
}

TEST(PowerRequest, WithoutASystemBusFailsWithACauseInsteadOfCrashing) {
  keep_awake::testing::TempDir dir;
  const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  // Copied because setenv may invalidate the text getenv pointed to; afterwards the old pointer
  // serves only to tell whether the variable was set.
  std::string saved = old ? old : "";
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);
  auto request = request_power(true);
  // Restored before the assertions: a failing ASSERT leaves the test at once and would pass the
  // useless bus address on to later tests.
  if (old) ::setenv("DBUS_SYSTEM_BUS_ADDRESS", saved.c_str(), 1);
  else ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  ASSERT_FALSE(request.ok());
  EXPECT_FALSE(request.error().empty());
}

}  // namespace
}  // namespace qv::platform
