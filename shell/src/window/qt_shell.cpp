#include "window/qt_shell.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QFileDialog>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QThread>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <type_traits>

#include "app/start_timing.h"
#include "platform/desktop.h"
#include "window/bridge_router.h"

namespace qv::window {

namespace {

// Calls from other threads are queued to the event loop under this lock, and refused once the loop
// has ended, so that no thread waits for a loop that will never run its call.
std::mutex post_mutex;
bool loop_ended = false;

template <class R>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<Result<T>> : std::true_type {};

// What a window operation answers when it cannot run any more: failed, nothing, or an error.
template <class R>
R not_run() {
  if constexpr (std::is_void_v<R>) return;
  else if constexpr (std::is_same_v<R, bool>) return false;
  else if constexpr (IsResult<R>::value) return R(Error{"Quorvane is closing."});
  else return R{};
}

// Runs window work on the event-loop thread, waiting for it when called from another thread.
template <class F>
auto on_main(F&& work) -> decltype(work()) {
  using R = decltype(work());
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) return work();
  std::packaged_task<R()> task(std::forward<F>(work));
  auto result = task.get_future();
  {
    std::lock_guard lock(post_mutex);
    if (loop_ended) return not_run<R>();
    QMetaObject::invokeMethod(app, [&task] { task(); }, Qt::QueuedConnection);
  }
  return result.get();
}

// Queues work on the event-loop thread without waiting.
template <class F>
void post_to_main(F&& work) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(app, std::forward<F>(work), Qt::QueuedConnection);
}

QString q(const std::string& text) { return QString::fromStdString(text); }

Size physical(QSize size, double scale) { return {size.width() * scale, size.height() * scale}; }
Position physical(QPoint point, double scale) { return {point.x() * scale, point.y() * scale}; }
Rect physical(QRect rect, double scale) {
  return {rect.x() * scale, rect.y() * scale, rect.width() * scale, rect.height() * scale};
}

std::vector<PermissionKind> permission_kinds(QWebEnginePage::Feature feature) {
  switch (feature) {
    case QWebEnginePage::MediaAudioCapture: return {PermissionKind::Microphone};
    case QWebEnginePage::MediaVideoCapture: return {PermissionKind::Camera};
    case QWebEnginePage::MediaAudioVideoCapture: return {PermissionKind::Microphone, PermissionKind::Camera};
    case QWebEnginePage::Geolocation: return {PermissionKind::Geolocation};
    case QWebEnginePage::Notifications: return {PermissionKind::Notifications};
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture: return {PermissionKind::DisplayCapture};
    default: return {PermissionKind::Unknown};
  }
}

// The transport side of the page's bridge runs in the page's main world; the injected script of the
// shell's facilities (link handling, notifications) talks to the same object by name.
constexpr char kFacilitiesScript[] = R"JS(
(function () {
  "use strict";
  if (window.__quorvaneFacilities) return;
  Object.defineProperty(window, "__quorvaneFacilities", { value: true });
  var ours = location.protocol === "quorvane:";
  var sent = 0;
  function send(cmd, args) {
    var transport = window.qt && window.qt.webChannelTransport;
    if (!transport) return false;
    var message = JSON.stringify({ kind: "invoke", cmd: cmd, args: args });
    // Ids of their own, far from the page bridge's, which ignores their empty responses.
    transport.send(JSON.stringify({ type: 6, object: "qv", method: "post", args: [message], id: 1e9 + (++sent) }));
    return true;
  }
  // Links meant for a new window (target _blank, or Ctrl/Shift held) open in the user's browser.
  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var node = event.target;
    while (node && !(node.localName === "a" && (node.href || node.getAttribute && node.getAttribute("href")))) {
      node = node.parentNode;
    }
    if (!node) return;
    var target = typeof node.target === "string" ? node.target : node.getAttribute("target");
    if (target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    var href = typeof node.href === "string" ? node.href : node.href && node.href.baseVal;
    var url;
    try { url = new URL(href, document.baseURI); } catch (e) { return; }
    if (["http:", "https:", "mailto:", "tel:"].indexOf(url.protocol) < 0) return;
    event.preventDefault();
    send("open_url", { url: url.href });
  });
  if (!ours) return;
  // System notifications go through the shell; the user grants nothing here.
  function ShellNotification(title, options) {
    options = options || {};
    this.title = String(title);
    this.body = options.body || "";
    this.data = options.data === undefined ? null : options.data;
    this.onclick = null;
    this.onclose = null;
    this.onerror = null;
    this.onshow = null;
    send("notification_send", { title: this.title, body: this.body, extra: this.data,
      sound: options.silent ? null : "Default" });
  }
  ShellNotification.prototype.close = function () {};
  ShellNotification.prototype.addEventListener = function () {};
  ShellNotification.prototype.removeEventListener = function () {};
  ShellNotification.permission = "granted";
  ShellNotification.requestPermission = function (callback) {
    if (typeof callback === "function") callback("granted");
    return Promise.resolve("granted");
  };
  Object.defineProperty(window, "Notification", { value: ShellNotification, configurable: true, writable: true });
})();
)JS";

}  // namespace

QImage to_qimage(const Image& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    return {};
  }
  QImage copy(image.rgba.data(), image.width, image.height, image.width * 4, QImage::Format_RGBA8888);
  return copy.copy();  // own the bytes
}

// ---- PageBridge ---------------------------------------------------------------------------------

PageBridge::PageBridge(QtShell& shell, QString label, QWebEnginePage* page)
    : QObject(page), shell_(shell), label_(std::move(label)), page_(page),
      timing_(!qEnvironmentVariableIsEmpty("QUORVANE_BRIDGE_TIMING")) {}

PageBridge::~PageBridge() {
  if (timings_.empty()) return;
  std::sort(timings_.begin(), timings_.end());
  const auto at = [this](double q) { return timings_[std::min(timings_.size() - 1, std::size_t(q * timings_.size()))]; };
  std::fprintf(stderr, "Quorvane: bridge of %s: %zu messages, time in the host per message (µs): median %u, p90 %u, p99 %u, max %u\n",
               qPrintable(label_), timings_.size(), at(0.5), at(0.9), at(0.99), timings_.back());
}

void PageBridge::send(const Json& message) {
  QString text = QString::fromStdString(message.dump());
  const auto deliver = [](const QPointer<PageBridge>& self, const QString& text) {
    // Answers and events reach only a document of ours, whatever the window showed when they were
    // asked for.
    if (!self || !self->page_) return;
    if (!is_asset_url(self->page_->url().toString(QUrl::FullyEncoded).toStdString())) return;
    emit self->message(text);
  };
  QPointer<PageBridge> self(this);
  // On the event-loop thread already (a sync command's answer, an event): out at once, without
  // waiting for the loop to turn again behind whatever else is queued.
  QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() == app->thread()) {
    deliver(self, text);
    return;
  }
  post_to_main([deliver, self, text = std::move(text)] { deliver(self, text); });
}

void PageBridge::post(const QString& text) {
  if (!page_) return;
  static bool first = true;
  if (first) startup::start_mark("first bridge message");
  first = false;
  const auto start = std::chrono::steady_clock::now();
  shell_.page_message(label_, page_->url().toString(QUrl::FullyEncoded), text, this);
  if (timing_) {
    const auto spent = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    timings_.push_back(static_cast<std::uint32_t>(spent.count()));
  }
}

// ---- HostPage -----------------------------------------------------------------------------------

namespace {

// Tells a page as soon as one of its frames starts leaving for a page it chose itself
// (frame_navigation): the engine asks here before the request goes out, long before the new page
// is there, while the frame's load event comes only once it has loaded.
class FrameWatch : public QWebEngineUrlRequestInterceptor {
 public:
  FrameWatch(QtShell& shell, std::string label, QObject* parent)
      : QWebEngineUrlRequestInterceptor(parent), shell_(shell), label_(std::move(label)) {}

  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const PageRequest request{
        .frame_document = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeSubFrame,
        .initiator = info.initiator().toString(QUrl::FullyEncoded).toStdString(),
        .url = info.requestUrl().toString(QUrl::FullyEncoded).toStdString(),
    };
    if (auto payload = frame_navigation(request)) shell_.emit_to(label_, kFrameNavigatingEvent, *payload);
  }

 private:
  QtShell& shell_;
  std::string label_;
};

}  // namespace

HostPage::HostPage(QtShell& shell, const QString& label, QWebEngineProfile* profile, QObject* parent, bool bridged)
    : QWebEnginePage(profile, parent), shell_(shell), label_(label.toStdString()) {
  bridge_ = new PageBridge(shell, label, this);
  if (bridged) {
    auto* channel = new QWebChannel(this);
    channel->registerObject(QStringLiteral("qv"), bridge_);
    setWebChannel(channel);
    setUrlRequestInterceptor(new FrameWatch(shell, label_, this));
  }
  const std::string label_text = label.toStdString();
  connect(this, &QWebEnginePage::newWindowRequested, this,
          [&shell, label_text](QWebEngineNewWindowRequest& request) { shell.new_window_requested(label_text, request); });
  connect(this, &QWebEnginePage::featurePermissionRequested, this,
          [&shell, this](const QUrl& origin, QWebEnginePage::Feature feature) {
            shell.permission_requested(this, origin, feature);
          });
}

bool HostPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
  if (!is_main_frame) return true;  // frames never reach the bridge
  const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
  switch (navigation_rule(label_, address)) {
    case Navigation::Allow: return true;
    case Navigation::OpenOutside:
      if (auto opened = shell_.open_url(address); !opened) {
        std::fprintf(stderr, "Quorvane: couldn't open %s: %s\n", address.c_str(), opened.error().c_str());
      }
      return false;
    case Navigation::Refuse: return false;
  }
  return false;
}

void HostPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                        const QString& source) {
  if (level != ErrorMessageLevel) return;
  QString text = message;
  text.replace('\n', ' ');
  std::fprintf(stderr, "Quorvane: page error: %s (%s:%d)\n", text.toUtf8().constData(), source.toUtf8().constData(),
               line);
}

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

// ---- QtShell ------------------------------------------------------------------------------------

QtShell::QtShell(QWebEngineProfile* profile, QObject* parent) : QObject(parent), profile_(profile) {
  QWebEngineScript facilities;
  facilities.setName(QStringLiteral("quorvane-facilities"));
  facilities.setInjectionPoint(QWebEngineScript::DocumentCreation);
  facilities.setWorldId(QWebEngineScript::MainWorld);
  facilities.setRunsOnSubFrames(false);
  facilities.setSourceCode(QString::fromUtf8(kFacilitiesScript));
  profile_->scripts()->insert(facilities);
  notifications_ = new platform::DesktopNotifications(this);
}

QtShell::~QtShell() { destroy_all_windows(); }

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

void QtShell::event_loop_ended() {
  {
    std::lock_guard lock(post_mutex);
    loop_ended = true;
  }
  // Calls queued before the loop ended still run, so their threads stop waiting.
  QCoreApplication::sendPostedEvents();
}

void QtShell::destroy_all_windows() {
  ending_ = true;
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

void QtShell::page_message(const QString& label, const QString& url, const QString& text, PageBridge* bridge) {
  if (!page_message_handler_) return;
  QPointer<PageBridge> target(bridge);
  page_message_handler_(label.toStdString(), url.toStdString(), text.toStdString(), [target](const Json& message) {
    // PageBridge::send hops to the event-loop thread itself; the pointer is checked there too.
    if (PageBridge* bridge = target.data()) bridge->send(message);
  });
}

void QtShell::new_window_requested(const std::string& opener, QWebEngineNewWindowRequest& request) {
  HostWindow* window = find(opener);
  if (!window) return;
  auto handler = window->property("qv_new_window").value<void*>();
  auto* on_new_window = static_cast<NewWindowHandler*>(handler);
  if (!on_new_window || !*on_new_window) return;  // not adopted: the request is denied
  NewWindowRequest asked;
  asked.url = request.requestedUrl().toString(QUrl::FullyEncoded).toStdString();
  if (asked.url.empty()) asked.url = "about:blank";
  asked.opener = opener;
  asked.native = std::shared_ptr<void>(&request, [](void*) {});
  (*on_new_window)(asked);
}

void QtShell::permission_requested(HostPage* page, const QUrl& origin, QWebEnginePage::Feature feature) {
  std::string label;
  for (const auto& [name, window] : windows_) {
    if (window && window->host_page() == page) label = name;
  }
  const bool media = feature == QWebEnginePage::MediaAudioCapture || feature == QWebEnginePage::MediaVideoCapture ||
                     feature == QWebEnginePage::MediaAudioVideoCapture;
  // A page whose window is gone gets the engine's own handling; media it never gets.
  if (label.empty() || !permission_handler_) {
    if (media) page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
    return;
  }
  PermissionAnswer answer = PermissionAnswer::Allow;
  for (PermissionKind kind : permission_kinds(feature)) {
    PermissionRequest request{label, origin.toString(QUrl::FullyEncoded).toStdString(), true, kind};
    const PermissionAnswer one = permission_handler_(request);
    if (one == PermissionAnswer::Deny) answer = PermissionAnswer::Deny;
    else if (one == PermissionAnswer::Default && answer != PermissionAnswer::Deny) answer = PermissionAnswer::Default;
  }
  if (answer == PermissionAnswer::Allow) {
    page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionGrantedByUser);
  } else if (answer == PermissionAnswer::Deny) {
    page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
  }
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
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    return physical(QCursor::pos(), screen->devicePixelRatio());
  });
}

void QtShell::set_window_event_handler(WindowEventHandler handler) { window_event_handler_ = std::move(handler); }
void QtShell::set_permission_handler(PermissionHandler handler) { permission_handler_ = std::move(handler); }

bool QtShell::emit_to(const std::string& label, const std::string& event, const Json& payload) {
  if (!has_window(label)) return false;
  post_to_main([this, label, message = event_message(event, payload)] {
    if (HostWindow* window = find(label)) window->host_page()->bridge()->send(message);
  });
  return true;
}

void QtShell::emit_all(const std::string& event, const Json& payload) {
  post_to_main([this, message = event_message(event, payload)] {
    for (auto& [label, window] : windows_) {
      if (window) window->host_page()->bridge()->send(message);
    }
  });
}

void QtShell::rebuild_tray_menu(const Menu& menu) {
  auto* built = new QMenu;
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
    tray_options_ = std::move(options);
    tray_ = new QSystemTrayIcon(this);
    tray_->setIcon(QIcon(QPixmap::fromImage(to_qimage(tray_options_.image))));
    tray_->setToolTip(q(tray_options_.tooltip));
    rebuild_tray_menu(tray_options_.menu);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      TrayClick click;
      switch (reason) {
        case QSystemTrayIcon::Context: click.button = TrayClick::Button::Right; break;
        case QSystemTrayIcon::MiddleClick: click.button = TrayClick::Button::Middle; break;
        case QSystemTrayIcon::DoubleClick: click.kind = TrayClick::Kind::DoubleClick; break;
        default: break;
      }
      QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
      const double scale = screen ? screen->devicePixelRatio() : 1.0;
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
    QScreen* screen = QGuiApplication::screenAt(tray_->geometry().center());
    return physical(tray_->geometry(), screen ? screen->devicePixelRatio() : 1.0);
  });
}

void QtShell::remove_tray() {
  on_main([&] {
    if (!tray_) return;
    tray_->hide();
    tray_->deleteLater();
    tray_ = nullptr;
  });
}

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
    if (folder.isEmpty()) return std::optional<std::string>{};
    return std::optional<std::string>(folder.toStdString());
  });
}

Result<> QtShell::notify(const Notification& notification) {
  return on_main([&]() -> Result<> {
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
  on_main([&] { restart_requested_ = true; });
  exit(0);
}

}  // namespace qv::window
