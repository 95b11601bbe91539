/*
 * Starts xdg-open for a URL, broadcasts the launcher count and sends notifications over the
 * session bus. The first notification sent also subscribes to the service's two signals. The
 * sender's data is kept under the id the service answers with; a later click looks that id up and
 * hands the data to the click handler, and the closing of the notification drops it.
 */
#include "platform/desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

#include "config.h"

namespace qv::platform {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
}  // namespace

Result<> open_url(const std::string& url) {
  // A detached child, from an argument list: the URL is never read by a shell.
  if (!QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(url)})) {
    // Reached only when xdg-open itself can't be started; what it does with the URL afterwards
    // isn't seen here.
    return Error{"Couldn't open " + url + ": there's no program on this computer to open it with."};
  }
  return {};
}

void set_launcher_badge(std::optional<std::int64_t> count) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // A broadcast signal, not a call: no answer is awaited, and it makes no difference to the caller
  // whether a launcher listens.
  QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/app/quorvane/desktop"),
                                                   QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                   QStringLiteral("Update"));
  QVariantMap properties;
  properties.insert(QStringLiteral("count"), QVariant::fromValue<qint64>(count.value_or(0)));
  // Zero, a negative count and no count all hide the badge: 3 sends count 3 and visible, 0 or none
  // sends count 0 and hidden.
  properties.insert(QStringLiteral("count-visible"), count.has_value() && *count > 0);
  signal << QStringLiteral("application://quorvane.desktop") << properties;
  bus.send(signal);
}

DesktopNotifications::DesktopNotifications(QObject* parent) : QObject(parent) {}

// The bus is joined with the first notification, not at start: connecting costs tens of
// milliseconds on the way to the first screen (more where the bus must be launched first), and
// what these signals report concerns only notifications sent from here.
void DesktopNotifications::listen(QDBusConnection& bus) {
  if (listening_) return;
  listening_ = true;
  bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this, SLOT(action_invoked(uint, QString)));
  bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this, SLOT(closed(uint, uint)));
}

Result<> DesktopNotifications::notify(const std::string& title, const std::string& body, bool sound,
                                      const Json& extra) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return Error{"Couldn't show the notification: this desktop has no notification service."};
  listen(bus);
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("quorvane"));
  if (sound) hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
  else hints.insert(QStringLiteral("suppress-sound"), true);
  // The 0 means this replaces no earlier notification, the empty string names no icon, and -1
  // leaves the expiry to the service. Actions go as pairs of key and label; the key "default" is
  // the one action_invoked compares against.
  call << QString::fromUtf8(config::kProductName.data(), int(config::kProductName.size())) << uint(0) << QString()
       << QString::fromStdString(title) << QString::fromStdString(body)
       << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << hints << int(-1);
  // Blocks the calling thread for up to 5 seconds, because the id in the answer is needed as the
  // key for extra.
  QDBusReply<uint> reply = bus.call(call, QDBus::Block, 5000);
  if (!reply.isValid()) {
    return Error{"Couldn't show the notification: " + reply.error().message().toStdString()};
  }
  // With null data nothing is stored, so a click on that notification doesn't reach the handler.
  if (!extra.is_null()) extras_[reply.value()] = extra;
  return {};
}

void DesktopNotifications::action_invoked(uint id, const QString& action) {
  auto it = extras_.find(id);
  if (it == extras_.end()) return;
  // A copy, so the data stays valid even if the entry is erased while the handler runs.
  Json extra = it->second;
  if (action == QStringLiteral("default") && on_click_) on_click_(extra);
}

void DesktopNotifications::closed(uint id, uint) { extras_.erase(id); }

}  // namespace qv::platform
