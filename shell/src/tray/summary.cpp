/*
 * Turns the raw JSON snapshot and local gateway status into what the tray shows, without touching
 * a window or keeping state. tray_summary picks one line of text, a level and the waiting count;
 * tray_gateway_flags reduces the gateway status to booleans; build_tray_menu combines both with
 * the keep-awake details. Malformed JSON falls back to zero, false or a default text instead of an
 * error. The menu item ids are matched by name in on_tray_menu_event, so change the two together.
 */
#include "tray/summary.h"

#include <vector>

namespace qv::tray {
namespace {

std::string counted(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Only a JSON boolean true passes; 1 or "true" count as false. The object check matters because
// tray_gateway_flags passes "service" without testing its type.
bool is_true(const Json& object, const char* key) {
  if (!object.is_object()) return false;
  auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

std::uint64_t snapshot_count(const Json& snapshot, const char* key) {
  if (!snapshot.is_object()) return 0;
  auto it = snapshot.find(key);
  if (it == snapshot.end() || !it->is_number_integer()) return 0;
  // Unsigned values are read first because is_number_integer also accepts them, and one above the
  // int64 maximum would not survive the signed read below. A fraction such as 3.0 has already
  // given 0, and -4 gives 0 further down.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  std::int64_t value = it->get<std::int64_t>();
  return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

TraySummary tray_summary(const Json& snapshot) {
  // This also turns away a snapshot that isn't an object, so the find calls below work on an
  // object.
  if (!is_true(snapshot, "signedIn")) return {"Not signed in", 2, 0};
  auto connection = snapshot.find("connection");
  // Only "offline" stops here. Another state, such as the "connecting" of the first snapshot, goes
  // on to the counts.
  if (connection != snapshot.end() && *connection == "offline") return {"Can't reach the server", 2, 0};

  const std::uint64_t waiting = snapshot_count(snapshot, "waiting");
  const std::uint64_t mentions = snapshot_count(snapshot, "mentions");
  const std::uint64_t todos = snapshot_count(snapshot, "todosAttention");
  if (waiting > 0 || mentions > 0 || todos > 0) {
    std::vector<std::string> parts;
    if (waiting > 0) parts.push_back(std::to_string(waiting) + " to approve");
    if (mentions > 0) parts.push_back(counted(mentions, "mention", "mentions"));
    if (todos > 0) parts.push_back(counted(todos, "to-do", "to-dos"));
    // With waiting 2, mentions 1 and no to-dos this becomes "Needs you · 2 to approve, 1 mention".
    std::string text = "Needs you · ";
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? ", " : "") + parts[i];
    return {text, 1, waiting};
  }

  std::string workspace = "Quorvane";
  if (auto name = snapshot.find("workspaceName"); name != snapshot.end() && name->is_string()) {
    workspace = name->get<std::string>();
  }
  const std::uint64_t working = snapshot_count(snapshot, "working");
  if (working > 0) return {counted(working, "agent", "agents") + " working · " + workspace, 0, waiting};
  return {"All good · " + workspace, 0, waiting};
}

TrayGatewayFlags tray_gateway_flags(const Json& local) {
  TrayGatewayFlags flags;
  // A null status leaves "managed" false too, so the menu offers neither pause nor resume.
  if (!local.is_object()) return flags;
  const Json* status = nullptr;
  if (auto it = local.find("status"); it != local.end() && it->is_object()) status = &*it;
  if (status) {
    auto connections = status->find("connections");
    flags.hasConnections = connections != status->end() && connections->is_array() && !connections->empty();
    flags.running = is_true(*status, "running");
  }
  if (auto service = local.find("service"); service != local.end()) flags.installed = is_true(*service, "installed");
  auto manages = local.find("managesService");
  // A missing key counts as managed; only a literal false clears the flag.
  flags.managed = manages == local.end() || *manages != false;
  return flags;
}

window::Menu build_tray_menu(const TraySummary& summary, const TrayGatewayFlags& flags,
                             const KeepAwakeMenuInfo& keepAwake) {
  using window::MenuItem;
  window::Menu menu;
  auto& items = menu.items;
  items.push_back(MenuItem::action("status", summary.text, false));
  if (summary.waiting > 0) {
    items.push_back(MenuItem::action("waiting", "Review " + std::to_string(summary.waiting) + " waiting for your OK…"));
  }
  items.push_back(MenuItem::separator());
  items.push_back(MenuItem::action("open", "Open Quorvane"));
  const std::string place = "computer";
  if (flags.hasConnections && flags.installed && flags.managed) {
    items.push_back(MenuItem::action("pause", "Pause agents on this " + place));
  }
  // A service that runs without being installed gets neither item: pause needs "installed", resume
  // needs "running" to be false.
  if (flags.hasConnections && flags.managed && !flags.running && !flags.installed) {
    items.push_back(MenuItem::action("resume", "Resume agents on this " + place));
  }
  items.push_back(MenuItem::submenu(
      "Keep awake",
      {
          MenuItem::action("awake-status", keepAwake.statusText, false),
          MenuItem::separator(),
          MenuItem::action("awake-60", "For 1 hour"),
          MenuItem::action("awake-240", "For 4 hours"),
          MenuItem::action("awake-morning", keepAwake.morningIsTomorrow ? "Until tomorrow 8:00 AM" : "Until 8:00 AM"),
          MenuItem::action("awake-on", "Until I turn it off"),
          MenuItem::separator(),
          MenuItem::action("awake-off", "Turn off", keepAwake.onceSet),
          MenuItem::action("awake-settings", "Keep-awake settings…"),
      }));
  items.push_back(MenuItem::separator());
  items.push_back(MenuItem::action("quit", "Quit Quorvane"));
  return menu;
}

}  // namespace qv::tray
