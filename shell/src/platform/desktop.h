// Desktop facilities of a Linux session: opening URLs with the user's default handler, system
// notifications and the launcher badge over the session D-Bus.
#pragma once

#include <QDBusConnection>
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/result.h"

namespace qv::platform {

// Opens a URL with the desktop's default handler (xdg-open), without waiting for it.
Result<> open_url(const std::string& url);

// Sets or clears the count on the program's launcher entry, where the desktop shows one.
void set_launcher_badge(std::optional<std::int64_t> count);

// System notifications through org.freedesktop.Notifications. A click on a notification's default
// action calls the click handler with the data it was sent with.
class DesktopNotifications : public QObject {
  Q_OBJECT
 public:
  explicit DesktopNotifications(QObject* parent = nullptr);
  Result<> notify(const std::string& title, const std::string& body, bool sound, const Json& extra);
  void set_click_handler(std::function<void(const Json& extra)> handler) { on_click_ = std::move(handler); }

 private slots:
  void action_invoked(uint id, const QString& action);
  void closed(uint id, uint reason);

 private:
  void listen(QDBusConnection& bus);

  bool listening_ = false;
  std::map<uint, Json> extras_;
  std::function<void(const Json&)> on_click_;
};

}  // namespace qv::platform
