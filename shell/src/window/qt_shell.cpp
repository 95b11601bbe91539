/*
 * Holds the parts of the Qt shell that belong to no single window: setup, teardown, screens,
 * clipboard, dialogs, notifications and exit. Work on Qt's GUI objects is handed to on_main as a
 * lambda, whose result becomes the method's. At the end event_loop_ended() runs first, then
 * destroy_all_windows(), which the destructor calls again.
 */
#include "window/qt_shell.h"

#include <QClipboard>
#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "platform/desktop.h"
#include "window/qt_shell_private.h"

namespace qv::window {

QImage to_qimage(const Image& image) {
  // The byte count must match exactly (2x2 needs 16), or QImage would read past the buffer; a
  // mismatch gives a null image.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    return {};
  }
  QImage copy(image.rgba.data(), image.width, image.height, image.width * 4, QImage::Format_RGBA8888);
  return copy.copy();  // own the bytes
}

// ---- QtShell ------------------------------------------------------------------------------------

QtShell::QtShell(QWebEngineProfile* profile, QObject* parent) : QObject(parent), profile_(profile) {
  QWebEngineScript facilities;
  facilities.setName(QStringLiteral("quorvane-facilities"));
  // Runs before the page's own scripts and in their world, so they can use what it sets up.
  facilities.setInjectionPoint(QWebEngineScript::DocumentCreation);
  facilities.setWorldId(QWebEngineScript::MainWorld);
  facilities.setRunsOnSubFrames(false);
  facilities.setSourceCode(QString::fromUtf8(kFacilitiesScript));
  profile_->scripts()->insert(facilities);
  notifications_ = new platform::DesktopNotifications(this);
}

QtShell::~QtShell() { destroy_all_windows(); }

void QtShell::event_loop_ended() {
  {
    std::lock_guard lock(post_mutex);
    // The lock ends with this block, so the queued calls below don't run with it held here.
    loop_ended = true;
  }
  // Calls queued before the loop ended still run, so their threads stop waiting.
  QCoreApplication::sendPostedEvents();
}

void QtShell::destroy_all_windows() {
  ending_ = true;
  // The table is emptied before the windows are deleted, so anything their destruction sets off
  // finds no half-deleted window in it. A second call finds nothing left to do.
  auto windows = windows_;
  windows_.clear();
  {
    std::lock_guard lock(labels_mutex_);
    labels_.clear();
  }
  for (auto& [label, window] : windows) {
    if (window) {
      window->hide();
      delete window.data();
    }
  }
  if (tray_) {
    tray_->hide();
    delete tray_;
    tray_ = nullptr;
  }
}

std::vector<Monitor> QtShell::monitors() const {
  return on_main([]() {
    std::vector<Monitor> list;
    for (QScreen* screen : QGuiApplication::screens()) {
      const double scale = screen->devicePixelRatio();
      list.push_back({screen->name().toStdString(), physical(screen->geometry(), scale),
                      physical(screen->availableGeometry(), scale), scale});
    }
    return list;
  });
}

std::optional<Position> QtShell::cursor_position() const {
  return on_main([]() -> std::optional<Position> {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    // The pointer can lie outside every screen; the primary screen's scale is used then.
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    return physical(QCursor::pos(), screen->devicePixelRatio());
  });
}

void QtShell::set_window_event_handler(WindowEventHandler handler) { window_event_handler_ = std::move(handler); }
void QtShell::set_permission_handler(PermissionHandler handler) { permission_handler_ = std::move(handler); }

Result<> QtShell::open_url(const std::string& url) { return platform::open_url(url); }

Result<> QtShell::write_clipboard_text(const std::string& text) {
  return on_main([&]() -> Result<> {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return Error{"Couldn't copy: there's no clipboard here."};
    clipboard->setText(q(text));
    return {};
  });
}

Result<std::optional<std::string>> QtShell::pick_folder(const std::string& title,
                                                        const std::optional<std::string>& start) {
  return on_main([&]() -> Result<std::optional<std::string>> {
    const QString folder = QFileDialog::getExistingDirectory(nullptr, q(title), start ? q(*start) : QString());
    // An empty path means the dialog was cancelled: a success without a folder, not an error.
    if (folder.isEmpty()) return std::optional<std::string>{};
    return std::optional<std::string>(folder.toStdString());
  });
}

Result<> QtShell::notify(const Notification& notification) {
  return on_main([&]() -> Result<> {
    // Only whether a sound is set is passed on, not which one.
    return notifications_->notify(notification.title, notification.body, notification.sound.has_value(),
                                  notification.extra);
  });
}

void QtShell::set_notification_click_handler(std::function<void(const Json& extra)> handler) {
  notifications_->set_click_handler(std::move(handler));
}

void QtShell::exit(int code) {
  post_to_main([code] { QCoreApplication::exit(code); });
}

void QtShell::restart() {
  // Set before the exit is posted, so restart_requested() is already true when the loop returns.
  on_main([&] { restart_requested_ = true; });
  exit(0);
}

}  // namespace qv::window
