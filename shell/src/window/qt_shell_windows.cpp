#include "window/qt_shell.h"

#include <QCloseEvent>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>
#include <QWindow>

#include <algorithm>

#include "platform/desktop.h"
#include "window/qt_shell_private.h"

namespace qv::window {

// ---- HostWindow ---------------------------------------------------------------------------------

HostWindow::HostWindow(QtShell& shell, const WindowOptions& options, QWebEngineProfile* profile)
    : QWebEngineView(static_cast<QWidget*>(nullptr)), shell_(shell), label_(options.label) {
  // A window a page asked for shows that page's blank document, which never gets the bridge.
  const bool adopted = options.opened_from && options.opened_from->native;
  adopted_ = adopted;
  resizable_ = options.resizable;
  page_ = new HostPage(shell, q(options.label), profile, this, !adopted);
  // A window a page asked for takes over the page's new contents before it is shown anywhere.
  // The engine (Qt 6.4) never computes the web preferences of contents adopted from a page on a
  // custom scheme, and crashes on their first text paint. A page with contents of its own, whose
  // settings were touched, has a settings update pending (a zero timer of the engine); the update
  // applies to whatever contents the page holds when it fires, so after openIn below it hands the
  // adopted contents their preferences. openIn runs before the event loop turns, and the window
  // is shown only from a later timer (show_when_ready), so nothing paints before that update.
  if (adopted) {
    page_->load(QUrl(QStringLiteral("about:blank")));
    QWebEngineSettings* settings = page_->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled,
                           settings->testAttribute(QWebEngineSettings::JavascriptEnabled));
    static_cast<QWebEngineNewWindowRequest*>(options.opened_from->native.get())->openIn(page_);
  }
  setPage(page_);
  setWindowTitle(q(options.title));

  Qt::WindowFlags flags = Qt::Window;
  if (!options.decorations) flags |= Qt::FramelessWindowHint;
  if (options.always_on_top) flags |= Qt::WindowStaysOnTopHint;
  if (options.skip_taskbar) flags |= Qt::Tool;
  if (!options.focusable) flags |= Qt::WindowDoesNotAcceptFocus;
  if (!options.shadow) flags |= Qt::NoDropShadowWindowHint;
  if (!options.maximizable || !options.minimizable || !options.closable) {
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (options.maximizable) flags |= Qt::WindowMaximizeButtonHint;
    if (options.minimizable) flags |= Qt::WindowMinimizeButtonHint;
    if (options.closable) flags |= Qt::WindowCloseButtonHint;
  }
  setWindowFlags(flags);
  if (options.transparent) {
    setAttribute(Qt::WA_TranslucentBackground);
    page_->setBackgroundColor(Qt::transparent);
  }
  if (!options.focused) setAttribute(Qt::WA_ShowWithoutActivating);

  const QSize size = options.inner_size ? QSize(qRound(options.inner_size->width), qRound(options.inner_size->height))
                                        : QSize(800, 600);
  resize(size);
  if (options.min_inner_size) {
    setMinimumSize(qRound(options.min_inner_size->width), qRound(options.min_inner_size->height));
  }
  // Not resizable by the user; the program still sizes it (QtShell::set_size).
  if (!options.resizable) setFixedSize(size);
  if (options.position) move(qRound(options.position->x), qRound(options.position->y));

  const std::string label = options.label;
  if (options.on_page_load) {
    connect(page_, &QWebEnginePage::loadingChanged, this,
            [handler = options.on_page_load, label](const QWebEngineLoadingInfo& info) {
              const std::string url = info.url().toString(QUrl::FullyEncoded).toStdString();
              if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) handler(label, url, PageLoad::Started);
              else handler(label, url, PageLoad::Finished);
            });
  }
  if (options.on_title_changed) {
    // The engine names a document without a title by its address; the handler gets "" for it.
    connect(page_, &QWebEnginePage::titleChanged, this,
            [handler = options.on_title_changed, label, page = page_](const QString& title) {
              const QUrl url = page->url();
              const bool untitled = title == url.toString() || title == url.toDisplayString();
              handler(label, untitled ? std::string() : title.toStdString());
            });
  }
}

void HostWindow::set_icon(const std::optional<Image>& image) {
  if (!image) return;
  const QImage icon = to_qimage(*image);
  if (!icon.isNull()) setWindowIcon(QIcon(QPixmap::fromImage(icon)));
}

void HostWindow::show_when_ready() {
  if (!adopted_) {
    show();
    return;
  }
  // A timer started after the engine's settings update fires after it (timers of one thread fire
  // in the order they fall due); the window paints only once shown.
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, this, [this, timer] {
    timer->deleteLater();
    show();
  });
  timer->start(0);
}

void HostWindow::closeEvent(QCloseEvent* event) {
  event->ignore();  // the shell decides and deletes the window itself
  if (shell_.ending_) return;
  WindowEvent close{WindowEvent::Kind::CloseRequested};
  shell_.window_event(label_, close);
  if (close.close_prevented) return;
  shell_.window_gone(this);
}

void HostWindow::resizeEvent(QResizeEvent* event) {
  QWebEngineView::resizeEvent(event);
  WindowEvent resized{WindowEvent::Kind::Resized};
  resized.size = physical(size(), devicePixelRatioF());
  shell_.window_event(label_, resized);
}

void HostWindow::moveEvent(QMoveEvent* event) {
  QWebEngineView::moveEvent(event);
  WindowEvent moved{WindowEvent::Kind::Moved};
  moved.position = physical(frameGeometry().topLeft(), devicePixelRatioF());
  shell_.window_event(label_, moved);
}

void HostWindow::changeEvent(QEvent* event) {
  QWebEngineView::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) {
    WindowEvent focus{WindowEvent::Kind::Focused};
    focus.focused = isActiveWindow();
    shell_.window_event(label_, focus);
  }
}

bool HostWindow::event(QEvent* event) {
  const bool handled = QWebEngineView::event(event);
  if (event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::Show) {
    const double scale = devicePixelRatioF();
    if (last_scale_ != 0 && scale != last_scale_) {
      WindowEvent changed{WindowEvent::Kind::ScaleFactorChanged};
      changed.scale = scale;
      changed.size = physical(size(), scale);
      shell_.window_event(label_, changed);
    }
    last_scale_ = scale;
  } else if (event->type() == QEvent::ThemeChange) {
    WindowEvent theme{WindowEvent::Kind::ThemeChanged};
    shell_.window_event(label_, theme);
  }
  return handled;
}

// ---- QtShell: windows ----------------------------------------------------------------------------

HostWindow* QtShell::find(const std::string& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.data();
}

void QtShell::window_event(const std::string& label, WindowEvent& event) {
  if (window_event_handler_) window_event_handler_(label, event);
}

void QtShell::window_gone(HostWindow* window) {
  const std::string label = window->label();
  auto it = windows_.find(label);
  if (it == windows_.end() || it->second != window) return;
  windows_.erase(it);
  {
    std::lock_guard lock(labels_mutex_);
    labels_.erase(label);
  }
  window->hide();
  window->deleteLater();
  WindowEvent destroyed{WindowEvent::Kind::Destroyed};
  window_event(label, destroyed);
  // The program ends with its last window, as a desktop app does.
  if (windows_.empty() && !ending_) exit(0);
}

Result<> QtShell::create_window(const WindowOptions& options) {
  return on_main([&]() -> Result<> {
    if (find(options.label)) return Error{"A window labelled \"" + options.label + "\" already exists."};
    if (!options.opened_from && options.url.empty()) return Error{"The window has no page to show."};
    auto* window = new HostWindow(*this, options, profile_);
    // The handler lives as long as the window; the page reads it when it asks for a new window.
    auto* handler = new NewWindowHandler(options.on_new_window);
    window->setProperty("qv_new_window", QVariant::fromValue<void*>(handler));
    connect(window, &QObject::destroyed, [handler] { delete handler; });
    windows_[options.label] = window;
    {
      std::lock_guard lock(labels_mutex_);
      labels_.insert(options.label);
    }
    if (!options.opened_from || !options.opened_from->native) window->host_page()->load(QUrl(q(options.url)));
    // The icon after the load has begun, so the page's process starts a few milliseconds sooner;
    // the window still has it before it is first shown.
    window->set_icon(options.icon);
    if (options.visible) window->show_when_ready();
    return {};
  });
}

bool QtShell::has_window(const std::string& label) const {
  std::lock_guard lock(labels_mutex_);
  return labels_.count(label) > 0;
}

std::vector<std::string> QtShell::window_labels() const {
  std::lock_guard lock(labels_mutex_);
  return {labels_.begin(), labels_.end()};
}

#define QV_WINDOW_ACTION(body)                 \
  return on_main([&]() -> bool {               \
    HostWindow* window = find(label);          \
    if (!window) return false;                 \
    body;                                      \
    return true;                               \
  })

#define QV_WINDOW_QUERY(type, expression)              \
  return on_main([&]() -> std::optional<type> {        \
    HostWindow* window = find(label);                  \
    if (!window) return std::nullopt;                  \
    return expression;                                 \
  })

bool QtShell::show(const std::string& label) { QV_WINDOW_ACTION(window->show()); }
bool QtShell::hide(const std::string& label) { QV_WINDOW_ACTION(window->hide()); }
bool QtShell::set_focus(const std::string& label) {
  QV_WINDOW_ACTION(window->raise(); window->activateWindow());
}
bool QtShell::unminimize(const std::string& label) {
  QV_WINDOW_ACTION(if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized));
}
bool QtShell::close(const std::string& label) {
  return on_main([&]() -> bool {
    HostWindow* window = find(label);
    if (!window) return false;
    window->close();  // closeEvent raises CloseRequested
    return true;
  });
}
bool QtShell::destroy(const std::string& label) {
  return on_main([&]() -> bool {
    HostWindow* window = find(label);
    if (!window) return false;
    window_gone(window);
    return true;
  });
}
bool QtShell::set_title(const std::string& label, const std::string& title) {
  QV_WINDOW_ACTION(window->setWindowTitle(q(title)));
}
bool QtShell::set_size(const std::string& label, Size size) {
  // A window the user may not resize has a fixed size, which a plain resize leaves as it was.
  QV_WINDOW_ACTION(if (window->user_resizable()) window->resize(qRound(size.width), qRound(size.height));
                   else window->setFixedSize(qRound(size.width), qRound(size.height)));
}
bool QtShell::set_position(const std::string& label, Position position) {
  QV_WINDOW_ACTION(window->move(qRound(position.x), qRound(position.y)));
}
bool QtShell::set_always_on_top(const std::string& label, bool on) {
  QV_WINDOW_ACTION(const bool visible = window->isVisible(); window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
                   if (visible) window->show());
}
bool QtShell::set_ignore_cursor_events(const std::string& label, bool ignore) {
  QV_WINDOW_ACTION(const bool visible = window->isVisible();
                   window->setWindowFlag(Qt::WindowTransparentForInput, ignore); if (visible) window->show());
}
bool QtShell::set_icon(const std::string& label, const Image& image) {
  return on_main([&]() -> bool {
    HostWindow* window = find(label);
    const QImage picture = to_qimage(image);
    if (!window || picture.isNull()) return false;
    window->setWindowIcon(QIcon(QPixmap::fromImage(picture)));
    return true;
  });
}
bool QtShell::set_zoom(const std::string& label, double factor) {
  QV_WINDOW_ACTION(window->setZoomFactor(std::clamp(factor, 0.25, 5.0)));
}
bool QtShell::set_badge_count(const std::string& label, std::optional<std::int64_t> count) {
  QV_WINDOW_ACTION(platform::set_launcher_badge(count));
}
bool QtShell::start_dragging(const std::string& label) {
  QV_WINDOW_ACTION(if (!window->windowHandle() || !window->windowHandle()->startSystemMove()) return false);
}
bool QtShell::toggle_maximize(const std::string& label) {
  QV_WINDOW_ACTION(if (window->isMaximized()) window->showNormal(); else window->showMaximized());
}

std::optional<bool> QtShell::is_visible(const std::string& label) const { QV_WINDOW_QUERY(bool, window->isVisible()); }
std::optional<bool> QtShell::is_minimized(const std::string& label) const {
  QV_WINDOW_QUERY(bool, window->isMinimized());
}
std::optional<bool> QtShell::is_maximized(const std::string& label) const {
  QV_WINDOW_QUERY(bool, window->isMaximized());
}
std::optional<bool> QtShell::is_fullscreen(const std::string& label) const {
  QV_WINDOW_QUERY(bool, window->isFullScreen());
}
std::optional<bool> QtShell::is_focused(const std::string& label) const {
  QV_WINDOW_QUERY(bool, window->isActiveWindow());
}
std::optional<double> QtShell::scale_factor(const std::string& label) const {
  QV_WINDOW_QUERY(double, window->devicePixelRatioF());
}
std::optional<Position> QtShell::outer_position(const std::string& label) const {
  QV_WINDOW_QUERY(Position, physical(window->frameGeometry().topLeft(), window->devicePixelRatioF()));
}
std::optional<Size> QtShell::outer_size(const std::string& label) const {
  QV_WINDOW_QUERY(Size, physical(window->frameGeometry().size(), window->devicePixelRatioF()));
}
std::optional<Size> QtShell::inner_size(const std::string& label) const {
  QV_WINDOW_QUERY(Size, physical(window->size(), window->devicePixelRatioF()));
}
std::optional<std::string> QtShell::title(const std::string& label) const {
  QV_WINDOW_QUERY(std::string, window->windowTitle().toStdString());
}

#undef QV_WINDOW_ACTION
#undef QV_WINDOW_QUERY

}  // namespace qv::window
