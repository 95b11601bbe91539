// Whether the computer runs on battery or on mains power.
#pragma once

#include <filesystem>

namespace qv::platform {

enum class PowerSource { Battery, Mains, Unknown };

// Asks UPower over the system bus, then falls back to /sys/class/power_supply.
PowerSource read_power_source();

// Reads a power_supply class directory: a mains supply that is online means mains; otherwise a
// battery that reports discharging means battery; anything else is unknown.
PowerSource power_source_from_sysfs(const std::filesystem::path& root);

}  // namespace qv::platform
