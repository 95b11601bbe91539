/*
 * Keeps the program's single tray icon, with its menu and clicks. The public methods go through
 * on_main, so other threads may call them and wait for the result. tray_ being null means there is
 * no icon, and the setters then report failure. The callbacks are read from tray_options_ at the
 * moment of a click, so they keep working when the menu is replaced.
 */
#include "window/qt_shell.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

#include "window/qt_shell_private.h"

namespace qv::window {

void QtShell::rebuild_tray_menu(const Menu& menu) {
  auto* built = new QMenu;
  // A std::function rather than auto, because the lambda calls itself for submenus.
  std::function<void(QMenu*, const std::vector<MenuItem>&)> fill = [&](QMenu* into, const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
      switch (item.kind) {
        case MenuItem::Kind::Separator: into->addSeparator(); break;
        case MenuItem::Kind::Submenu: {
          QMenu* sub = into->addMenu(q(item.text));
          sub->setEnabled(item.enabled);
          fill(sub, item.children);
          break;
        }
        case MenuItem::Kind::Action:
        case MenuItem::Kind::Check: {
          QAction* action = into->addAction(q(item.text));
          action->setEnabled(item.enabled);
          if (item.kind == MenuItem::Kind::Check) {
            action->setCheckable(true);
            action->setChecked(item.checked);
          }
          // Copied, since item belongs to the caller's menu, which may be gone by the time the
          // user clicks.
          const std::string id = item.id;
          connect(action, &QAction::triggered, this, [this, id] {
            if (tray_options_.on_menu_item) tray_options_.on_menu_item(id);
          });
          break;
        }
      }
    }
  };
  fill(built, menu.items);
  // The new menu is attached before the old one is released, so the icon never points to a deleted
  // menu. deleteLater matters because a click in the old menu may be what led here.
  if (tray_) tray_->setContextMenu(built);
  if (tray_menu_) tray_menu_->deleteLater();
  tray_menu_ = built;
}

Result<> QtShell::create_tray(TrayOptions options) {
  return on_main([&]() -> Result<> {
    if (tray_) return Error{"The tray icon already exists."};
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
      return Error{"this desktop has no system tray to hold the icon"};
    }
    // Stored first: the icon, the menu and the callbacks below all read from tray_options_.
    tray_options_ = std::move(options);
    tray_ = new QSystemTrayIcon(this);
    tray_->setIcon(QIcon(QPixmap::fromImage(to_qimage(tray_options_.image))));
    tray_->setToolTip(q(tray_options_.tooltip));
    rebuild_tray_menu(tray_options_.menu);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      TrayClick click;
      // A plain left click keeps TrayClick's defaults, and a double click changes only the kind.
      switch (reason) {
        case QSystemTrayIcon::Context: click.button = TrayClick::Button::Right; break;
        case QSystemTrayIcon::MiddleClick: click.button = TrayClick::Button::Middle; break;
        case QSystemTrayIcon::DoubleClick: click.kind = TrayClick::Kind::DoubleClick; break;
        default: break;
      }
      QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
      const double scale = screen ? screen->devicePixelRatio() : 1.0;
      // Qt's coordinates are multiplied by the screen's scale: (100, 20) at scale 2 becomes (200,
      // 40).
      click.cursor = physical(QCursor::pos(), scale);
      if (tray_->geometry().isValid()) click.icon = physical(tray_->geometry(), scale);
      if (reason == QSystemTrayIcon::Trigger && tray_options_.menu_on_left_click && tray_menu_) {
        tray_menu_->popup(QCursor::pos());
      }
      if (tray_options_.on_click) tray_options_.on_click(click);
    });
    tray_->show();
    return {};
  });
}

bool QtShell::has_tray() const {
  return on_main([&] { return tray_ != nullptr; });
}

bool QtShell::tray_shown() const {
  // Asked afresh each time: Qt's tray icon keeps no word of its host going away.
  return on_main([&] { return tray_ != nullptr && QSystemTrayIcon::isSystemTrayAvailable(); });
}

bool QtShell::set_tray_image(const Image& image) {
  return on_main([&] {
    const QImage picture = to_qimage(image);
    // An image that can't be converted leaves the present icon in place.
    if (!tray_ || picture.isNull()) return false;
    tray_->setIcon(QIcon(QPixmap::fromImage(picture)));
    return true;
  });
}

bool QtShell::set_tray_tooltip(const std::string& tooltip) {
  return on_main([&] {
    if (!tray_) return false;
    tray_->setToolTip(q(tooltip));
    return true;
  });
}

Result<> QtShell::set_tray_menu(const Menu& menu) {
  return on_main([&]() -> Result<> {
    if (!tray_) return Error{"There is no tray icon."};
    rebuild_tray_menu(menu);
    return {};
  });
}

std::optional<Rect> QtShell::tray_rect() const {
  return on_main([&]() -> std::optional<Rect> {
    if (!tray_ || !tray_->geometry().isValid()) return std::nullopt;
    // The screen under the icon's centre gives the scale, or 1.0 if there is none.
    QScreen* screen = QGuiApplication::screenAt(tray_->geometry().center());
    return physical(tray_->geometry(), screen ? screen->devicePixelRatio() : 1.0);
  });
}

void QtShell::remove_tray() {
  on_main([&] {
    if (!tray_) return;
    tray_->hide();
    // Deleted later, as the call may come from the icon's own click handler; clearing tray_ at
    // once lets create_tray succeed straight away.
    tray_->deleteLater();
    tray_ = nullptr;
  });
}

}  // namespace qv::window
