/*
 * Takes a sleep inhibitor from logind and, when asked, a display inhibitor from the screensaver
 * service, and ties both to one object. The sleep inhibitor is required: without it the request
 * fails. The display part is optional: its failure is logged and the request still succeeds.
 * Destroying the object gives back whatever was granted.
 */
#include "platform/power_request.h"

#include <iostream>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

namespace qv::platform {
namespace {

// Limits each blocking call, so a service that doesn't answer holds the caller for 3 seconds at
// most per call.
constexpr int kCallTimeoutMs = 3000;

// The logind inhibitor lasts while its file descriptor is open; the screensaver inhibit lasts
// until its cookie is handed back.
class InhibitorRequest final : public PowerRequest {
 public:
  explicit InhibitorRequest(QDBusUnixFileDescriptor sleepLock) : sleepLock_(std::move(sleepLock)) {}
  ~InhibitorRequest() override {
    // Empty when the display wasn't asked for or the screensaver refused, and then there is
    // nothing to hand back.
    if (displayCookie_) {
      QDBusMessage call = QDBusMessage::createMethodCall(
          "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
          "UnInhibit");
      call << *displayCookie_;
      // The cookie goes back over the session bus, where it was issued; the logind inhibitor
      // belongs to the system bus. The answer is ignored, as a destructor has nobody to report it
      // to.
      QDBusConnection::sessionBus().call(call, QDBus::Block, kCallTimeoutMs);
    }
    // sleepLock_ closes its descriptor here, which ends the inhibitor.
  }
  void set_display_cookie(quint32 cookie) { displayCookie_ = cookie; }

 private:
  QDBusUnixFileDescriptor sleepLock_;
  std::optional<quint32> displayCookie_;
};

}  // namespace

Result<std::unique_ptr<PowerRequest>> request_power(bool keepDisplay) {
  QDBusConnection system = QDBusConnection::systemBus();
  if (!system.isConnected()) {
    QString why = system.lastError().message();
    return Error{"the system bus isn't available to ask the power manager" +
                 (why.isEmpty() ? std::string() : " (" + why.toStdString() + ")")};
  }
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                     "org.freedesktop.login1.Manager", "Inhibit");
  // In order: what to inhibit, who asks, why, and the mode. "block" holds sleep off for as long as
  // the lock lasts, where logind's "delay" mode would only postpone it briefly.
  call << QString("sleep:idle") << QString("Quorvane") << QString("Keeping the computer awake for your agents")
       << QString("block");
  QDBusReply<QDBusUnixFileDescriptor> reply = system.call(call, QDBus::Block, kCallTimeoutMs);
  if (!reply.isValid()) {
    return Error{"the power manager refused the request: " + reply.error().message().toStdString()};
  }
  // Copies of the descriptor object share one descriptor, which closes with the last copy. The
  // reply's copy goes when this function returns, leaving the request as the holder.
  auto request = std::make_unique<InhibitorRequest>(reply.value());

  if (keepDisplay) {
    QDBusMessage display = QDBusMessage::createMethodCall(
        "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "Inhibit");
    display << QString("Quorvane") << QString("Keeping the display on for your agents");
    QDBusReply<quint32> cookie = QDBusConnection::sessionBus().call(display, QDBus::Block, kCallTimeoutMs);
    if (cookie.isValid()) {
      request->set_display_cookie(cookie.value());
    } else {
      // The system stays awake; only the display may still turn off.
      std::cerr << "Quorvane: couldn't keep the display on: " << cookie.error().message().toStdString()
                << std::endl;
    }
  }
  return std::unique_ptr<PowerRequest>(std::move(request));
}

}  // namespace qv::platform
