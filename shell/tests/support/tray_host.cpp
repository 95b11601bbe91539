// A stand-in tray host for tests on a bare X server: owns org.kde.StatusNotifierWatcher on the
// session bus, so Qt finds a system tray, and clicks the registered icon when it reads the line
// "activate" on standard input. Prints "registered <service>" when an icon registers.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

// Plays both the watcher and its host. Qt calls RegisterStatusNotifierItem over the bus when the
// application shows its icon, and main later reads last_service to know where to send the click.
class Watcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ host_registered CONSTANT)
  Q_PROPERTY(int ProtocolVersion READ protocol_version CONSTANT)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

 public:
  // Has to be true, since Qt takes a watcher without a host to mean that there is no tray.
  bool host_registered() const { return true; }
  int protocol_version() const { return 0; }
  QStringList items() const { return items_; }
  // The icon registered most recently, which is the one a click goes to; empty until one
  // registers.
  QString last_service;

 public slots:
  void RegisterStatusNotifierItem(const QString& service) {
    items_ << service;
    last_service = service;
    // std::endl flushes, so a script reading through a pipe gets the line at once.
    std::cout << "registered " << service.toStdString() << std::endl;
    emit StatusNotifierItemRegistered(service);
  }
  // Nothing to record, because a host is already reported as present.
  void RegisterStatusNotifierHost(const QString&) {}

 signals:
  void StatusNotifierItemRegistered(const QString& service);
  void StatusNotifierItemUnregistered(const QString& service);
  void StatusNotifierHostRegistered();

 private:
  QStringList items_;
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  Watcher watcher;
  // The object is registered before the name is claimed, so a program that sees the name appear
  // can already call it.
  if (!bus.registerObject("/StatusNotifierWatcher", &watcher,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                              QDBusConnection::ExportAllSignals) ||
      !bus.registerService("org.kde.StatusNotifierWatcher")) {
    std::cerr << "tray host: couldn't own the watcher name" << std::endl;
    return 1;
  }
  std::cout << "ready" << std::endl;
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // End of input or a read error ends the program, so closing its standard input is enough to
    // stop it.
    if (n <= 0) {
      QCoreApplication::quit();
      return;
    }
    if (std::string(buffer, n).find("activate") == std::string::npos || watcher.last_service.isEmpty()) return;
    QString service = watcher.last_service;
    QString path = QStringLiteral("/StatusNotifierItem");
    if (service.contains('/')) {  // "<bus name>/<path>" form
      // The path is cut out first, because the next line shortens service. ":1.42/Tray/Item"
      // becomes the path "/Tray/Item" and the service ":1.42".
      path = service.mid(service.indexOf('/'));
      service = service.left(service.indexOf('/'));
    }
    QDBusMessage click = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.kde.StatusNotifierItem"),
                                                        QStringLiteral("Activate"));
    // Activate takes the x and y of the click on the screen.
    click << 1300 << 8;
    // Doesn't wait for a reply, so "activated" means that the click was sent, not that it was
    // handled.
    bus.asyncCall(click);
    std::cout << "activated" << std::endl;
  });
  return app.exec();
}

#include "tray_host.moc"
