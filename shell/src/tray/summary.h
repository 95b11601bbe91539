// What the tray icon says: the summary of the main window's snapshot, the gateway flags read from
// the local gateway status, and the menu built from both.
#pragma once

#include <cstdint>
#include <string>

#include "app/result.h"
#include "window/shell.h"

namespace qv::tray {

struct TraySummary {
  std::string text;
  int level = 0;              // 0 all good, 1 needs you, 2 signed out or offline
  std::uint64_t waiting = 0;  // items waiting for the user's OK
  bool operator==(const TraySummary&) const = default;
};

struct TrayGatewayFlags {
  bool hasConnections = false;
  bool running = false;
  bool installed = false;
  bool managed = false;
  bool operator==(const TrayGatewayFlags&) const = default;
};

// What the "Keep awake" submenu shows besides its fixed items.
struct KeepAwakeMenuInfo {
  std::string statusText;      // the disabled first line
  bool onceSet = false;        // enables "Turn off"
  bool morningIsTomorrow = false;
};

// A number of the snapshot read as an unsigned integer; missing or malformed is 0.
std::uint64_t snapshot_count(const Json& snapshot, const char* key);

TraySummary tray_summary(const Json& snapshot);

// Flags from a gateway status; a null status gives no flags at all (neither pause nor resume).
TrayGatewayFlags tray_gateway_flags(const Json& local);

window::Menu build_tray_menu(const TraySummary& summary, const TrayGatewayFlags& flags,
                             const KeepAwakeMenuInfo& keepAwake);

}  // namespace qv::tray
