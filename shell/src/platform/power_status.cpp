/*
 * Tells battery from mains power by asking UPower first, and reads the kernel's power_supply
 * folder when the bus, the service or its answer fails. The folder is judged over all its entries
 * unless a mains supply that is online settles it early.
 */
#include "platform/power_status.h"

#include <fstream>
#include <string>
#include <system_error>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

namespace qv::platform {
namespace {

// Reads up to the first white space, and answers an empty string for a missing or empty file. "Not
// charging" therefore reads as "Not", which doesn't count as discharging.
std::string read_word(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string word;
  in >> word;
  return word;
}

}  // namespace

PowerSource power_source_from_sysfs(const std::filesystem::path& root) {
  std::error_code error;
  bool mainsOffline = false;
  bool batteryPresent = false;
  bool discharging = false;
  // When root can't be opened, the error overload yields an empty range instead of throwing, and
  // the answer is Unknown.
  for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
    const std::string type = read_word(entry.path() / "type");
    if (type == "Mains" || type == "USB") {
      std::string online = read_word(entry.path() / "online");
      if (online == "1") return PowerSource::Mains;
      if (online == "0") mainsOffline = true;
    } else if (type == "Battery") {
      // Peripheral batteries (mice, headsets) say scope "Device"; they don't power the computer.
      if (read_word(entry.path() / "scope") == "Device") continue;
      batteryPresent = true;
      if (read_word(entry.path() / "status") == "Discharging") discharging = true;
    }
  }
  // A battery that isn't discharging still counts when a supply says it is offline: online 0 with
  // status "Full" gives Battery. With no supply listed, "Full" alone gives Unknown.
  if (discharging || (mainsOffline && batteryPresent)) return PowerSource::Battery;
  return PowerSource::Unknown;
}

PowerSource read_power_source() {
  QDBusConnection system = QDBusConnection::systemBus();
  if (system.isConnected()) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.UPower", "/org/freedesktop/UPower",
                                                       "org.freedesktop.DBus.Properties", "Get");
    call << QString("org.freedesktop.UPower") << QString("OnBattery");
    QDBusReply<QDBusVariant> reply = system.call(call, QDBus::Block, 2000);
    // The type is checked because toBool would also turn an empty or foreign value into a
    // plausible answer.
    if (reply.isValid() && reply.value().variant().typeId() == QMetaType::Bool) {
      return reply.value().variant().toBool() ? PowerSource::Battery : PowerSource::Mains;
    }
  }
  return power_source_from_sysfs("/sys/class/power_supply");
}

}  // namespace qv::platform
