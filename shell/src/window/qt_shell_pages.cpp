/*
 * Carries traffic between the web pages and the host program, and answers what a page asks of its
 * surroundings: navigation, new windows and permissions. A call from a page enters at
 * PageBridge::post, goes through QtShell::page_message to the installed handler, and its answer
 * returns through PageBridge::send. Events started by emit_to and emit_all join that same send on
 * the event-loop thread. HostPage ties the parts together by creating the bridge, the web channel
 * and the frame watcher, and by forwarding the engine's signals to QtShell under the window's
 * label.
 */
#include "window/qt_shell.h"

#include <QWebChannel>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/start_timing.h"
#include "window/bridge_router.h"
#include "window/qt_shell_private.h"

namespace qv::window {

namespace {

// One engine feature can stand for several devices, and permission_requested puts each kind to the
// handler separately: MediaAudioVideoCapture becomes Microphone, then Camera. Both desktop capture
// features collapse into DisplayCapture. The list is never empty, so a feature without a case here
// still reaches the handler, as Unknown.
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

// Tells a page as soon as one of its frames starts leaving for a page it chose itself
// (frame_navigation): the engine asks here before the request goes out, long before the new page
// is there, while the frame's load event comes only once it has loaded.
class FrameWatch : public QWebEngineUrlRequestInterceptor {
 public:
  FrameWatch(QtShell& shell, std::string label, QObject* parent)
      : QWebEngineUrlRequestInterceptor(parent), shell_(shell), label_(std::move(label)) {}

  // Only observes: info is left unchanged, so the request goes on whatever is decided here.
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    // Every request of the page passes here: only a frame's document is worth reading further.
    if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeSubFrame) return;
    const PageRequest request{
        .frame_document = true,
        .initiator = info.initiator().toString(QUrl::FullyEncoded).toStdString(),
        .url = info.requestUrl().toString(QUrl::FullyEncoded).toStdString(),
    };
    // frame_navigation decides whether this request is worth reporting; without a payload nothing
    // is sent. emit_to only queues the event, so the request doesn't wait for the page to receive
    // it.
    if (auto payload = frame_navigation(request)) shell_.emit_to(label_, kFrameNavigatingEvent, *payload);
  }

 private:
  QtShell& shell_;
  std::string label_;
};

}  // namespace

// The transport side of the page's bridge runs in the page's main world; the injected script of the
// shell's facilities (link handling, notifications) talks to the same object by name.
extern const char kFacilitiesScript[] = R"JS(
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

// ---- PageBridge ---------------------------------------------------------------------------------

PageBridge::PageBridge(QtShell& shell, QString label, QWebEnginePage* page)
    : QObject(page), shell_(shell), label_(std::move(label)), page_(page),
      timing_(!qEnvironmentVariableIsEmpty("QUORVANE_BRIDGE_TIMING")) {}

// The report appears only if post collected samples, which needs QUORVANE_BRIDGE_TIMING to be set
// and not empty. The samples must be sorted first, since at() reads a quantile by position: with
// 10 samples, at(0.5) takes index 5 and both at(0.9) and at(0.99) take index 9. The std::min keeps
// the index inside the vector.
PageBridge::~PageBridge() {
  if (timings_.empty()) return;
  std::sort(timings_.begin(), timings_.end());
  const auto at = [this](double q) { return timings_[std::min(timings_.size() - 1, std::size_t(q * timings_.size()))]; };
  std::fprintf(stderr, "Quorvane: bridge of %s: %zu messages, time in the host per message (µs): median %u, p90 %u, p99 %u, max %u\n",
               qPrintable(label_), timings_.size(), at(0.5), at(0.9), at(0.99), timings_.back());
}

// Takes both command answers and events, from whichever thread they come. Without an application
// object the message is dropped, because post_to_main then does nothing.
void PageBridge::send(const Json& message) {
  QString text = QString::fromStdString(message.dump());
  // Shared by the direct and the queued path, so both make the same checks at the moment of
  // delivery. A queued message may run after the bridge has been deleted or the page has moved to
  // another address.
  const auto deliver = [](const QPointer<PageBridge>& self, const QString& text) {
    // Answers and events reach only a document of ours, whatever the window showed when they were
    // asked for.
    if (!self || !self->page_) return;
    if (!is_asset_url(self->page_->url().toString(QUrl::FullyEncoded).toStdString())) return;
    emit self->message(text);
  };
  // A QPointer turns null when the bridge is destroyed; a plain this captured in the queued call
  // would dangle.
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

// Called by the page through the web channel, under the object name "qv" and the method name
// "post"; renaming either breaks kFacilitiesScript, which spells both out.
void PageBridge::post(const QString& text) {
  if (!page_) return;
  // Static, so the mark is set once per process, by whichever window's page speaks first.
  static bool first = true;
  if (first) startup::start_mark("first bridge message");
  first = false;
  const auto start = std::chrono::steady_clock::now();
  // The page's address is read now and handed on with the text, so the handler knows which
  // document was showing when the message came. The bridge goes along as the place to send the
  // answer.
  shell_.page_message(label_, page_->url().toString(QUrl::FullyEncoded), text, this);
  if (timing_) {
    // Covers only the synchronous part, until page_message returns; work that a handler finishes
    // later isn't counted.
    const auto spent = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    timings_.push_back(static_cast<std::uint32_t>(spent.count()));
  }
}

// ---- HostPage -----------------------------------------------------------------------------------

HostPage::HostPage(QtShell& shell, const QString& label, QWebEngineProfile* profile, QObject* parent, bool bridged)
    : QWebEnginePage(profile, parent), shell_(shell), label_(label.toStdString()) {
  // Created even for a page that isn't bridged, because emit_to and emit_all call bridge() on a
  // window's page without asking. Without the channel below, the page's scripts have no way to
  // reach it.
  bridge_ = new PageBridge(shell, label, this);
  if (bridged) {
    auto* channel = new QWebChannel(this);
    channel->registerObject(QStringLiteral("qv"), bridge_);
    setWebChannel(channel);
    // The channel and the watcher have the page as parent, so they are deleted with it.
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

// Returning false stops the navigation and leaves the current document in place.
bool HostPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
  if (!is_main_frame) return true;  // frames never reach the bridge
  const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
  // The rule depends on the window's label as well as the address, so the same link may be allowed
  // in one window and refused in another. For OpenOutside the page stays where it is even if
  // open_url fails; the failure is only logged.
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
  // Warnings and informational messages are dropped. Line breaks become spaces below, so that one
  // error stays one line of the log.
  if (level != ErrorMessageLevel) return;
  QString text = message;
  text.replace('\n', ' ');
  std::fprintf(stderr, "Quorvane: page error: %s (%s:%d)\n", text.toUtf8().constData(), source.toUtf8().constData(),
               line);
}

// ---- QtShell: pages ------------------------------------------------------------------------------

void QtShell::page_message(const QString& label, const QString& url, const QString& text, PageBridge* bridge) {
  // Without a handler the message is dropped and the page gets no answer.
  if (!page_message_handler_) return;
  QPointer<PageBridge> target(bridge);
  page_message_handler_(label.toStdString(), url.toStdString(), text.toStdString(), [target](const Json& message) {
    // PageBridge::send hops to the event-loop thread itself; the pointer is checked there too.
    if (PageBridge* bridge = target.data()) bridge->send(message);
  });
}

// Runs while the engine is still emitting its signal, and the handler is called before this
// returns. Returning without adopting the request means that no window opens.
void QtShell::new_window_requested(const std::string& opener, QWebEngineNewWindowRequest& request) {
  HostWindow* window = find(opener);
  if (!window) return;
  // create_window stores the handler's address under this property name and frees it when the
  // window is destroyed. A missing property reads as a null pointer, which the check below
  // catches.
  auto handler = window->property("qv_new_window").value<void*>();
  auto* on_new_window = static_cast<NewWindowHandler*>(handler);
  if (!on_new_window || !*on_new_window) return;  // not adopted: the request is denied
  NewWindowRequest asked;
  asked.url = request.requestedUrl().toString(QUrl::FullyEncoded).toStdString();
  if (asked.url.empty()) asked.url = "about:blank";
  asked.opener = opener;
  // The deleter does nothing because the engine owns the request. The pointer is good only during
  // this call, so the handler must create its window before returning and not keep the pointer for
  // later.
  asked.native = std::shared_ptr<void>(&request, [](void*) {});
  (*on_new_window)(asked);
}

// Every path that calls neither grant nor deny leaves the request to the engine.
void QtShell::permission_requested(HostPage* page, const QUrl& origin, QWebEnginePage::Feature feature) {
  std::string label;
  // The signal brings only the page, so its label is found by comparing pages. An empty label
  // afterwards means that no listed window holds this page.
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
  // The strictest answer wins, in the order Deny, Default, Allow, whatever order the kinds come
  // in. For a request for both microphone and camera, Allow and Default give Default, while Deny
  // and Allow give Deny. Starting from Allow lets the first real answer decide.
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

// May be called from any thread: has_window reads the labels under their lock, while windows_ is
// touched only in the queued call. True means queued, not delivered, as the window can close
// first, hence the second lookup. The call is queued even from the event-loop thread, so an answer
// sent directly there can overtake an earlier event.
bool QtShell::emit_to(const std::string& label, const std::string& event, const Json& payload) {
  if (!has_window(label)) return false;
  post_to_main([this, label, message = event_message(event, payload)] {
    if (HostWindow* window = find(label)) window->host_page()->bridge()->send(message);
  });
  return true;
}

// The list of windows is read when the queued call runs, so a window created in between gets the
// event too, and one closed in between doesn't.
void QtShell::emit_all(const std::string& event, const Json& payload) {
  post_to_main([this, message = event_message(event, payload)] {
    for (auto& [label, window] : windows_) {
      if (window) window->host_page()->bridge()->send(message);
    }
  });
}

}  // namespace qv::window
