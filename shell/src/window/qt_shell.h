// The window shell on Qt: each window is a top-level web view with its own page in the program's
// one persistent web profile; every page gets the bridge object "qv" over Qt WebChannel.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "window/shell.h"

class QSystemTrayIcon;
class QMenu;
class QWebEngineProfile;
class QWebEngineNewWindowRequest;

namespace qv::platform {
class DesktopNotifications;
}

namespace qv::window {

class QtShell;

// The object a page reaches as "qv": `post` carries the page's messages in, `message` the host's out.
class PageBridge : public QObject {
  Q_OBJECT
 public:
  PageBridge(QtShell& shell, QString label, QWebEnginePage* page);
  ~PageBridge() override;
  // Sends one host message to the page; safe from any thread.
  void send(const Json& message);

 public slots:
  void post(const QString& text);

 signals:
  void message(const QString& text);

 private:
  QtShell& shell_;
  QString label_;
  QPointer<QWebEnginePage> page_;
  // With QUORVANE_BRIDGE_TIMING set: the time each page message spent in the host (µs), told on
  // standard error when the page goes (the bridge benchmark reads it).
  bool timing_ = false;
  std::vector<std::uint32_t> timings_;
};

class HostPage : public QWebEnginePage {
  Q_OBJECT
 public:
  HostPage(QtShell& shell, const QString& label, QWebEngineProfile* profile, QObject* parent, bool bridged);
  PageBridge* bridge() const { return bridge_; }

 protected:
  // The program's windows never leave the asset origin (navigation_rule).
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  // Only the page's errors reach standard error, as one "Quorvane: " line each.
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override;

 private:
  QtShell& shell_;
  std::string label_;
  PageBridge* bridge_;
};

class HostWindow : public QWebEngineView {
  Q_OBJECT
 public:
  HostWindow(QtShell& shell, const WindowOptions& options, QWebEngineProfile* profile);
  const std::string& label() const { return label_; }
  HostPage* host_page() const { return page_; }
  bool user_resizable() const { return resizable_; }
  // The window's icon; none leaves it as it is.
  void set_icon(const std::optional<Image>& image);
  // Shows the window; one adopted from a page shows once the engine has its settings (see there).
  void show_when_ready();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QtShell& shell_;
  std::string label_;
  HostPage* page_;
  double last_scale_ = 0;
  bool resizable_ = true;
  bool adopted_ = false;
};

class QtShell : public QObject, public Shell {
  Q_OBJECT
 public:
  explicit QtShell(QWebEngineProfile* profile, QObject* parent = nullptr);
  ~QtShell() override;

  // Where the pages' messages go (the bridge router); called on the event-loop thread.
  using PageMessageHandler = std::function<void(const std::string& label, const std::string& page_url,
                                                const std::string& text, std::function<void(const Json&)> send)>;
  void set_page_message_handler(PageMessageHandler handler) { page_message_handler_ = std::move(handler); }

  // Whether restart() was asked for before the loop ended.
  bool restart_requested() const { return restart_requested_; }
  // Called on the event-loop thread once its loop has returned, before the exit hook: calls from
  // other threads no longer wait for the loop (they fail at once).
  static void event_loop_ended();
  // Destroys every window (after the exit hook).
  void destroy_all_windows();

  // Shell
  Result<> create_window(const WindowOptions& options) override;
  bool has_window(const std::string& label) const override;
  std::vector<std::string> window_labels() const override;
  bool show(const std::string& label) override;
  bool hide(const std::string& label) override;
  bool set_focus(const std::string& label) override;
  bool unminimize(const std::string& label) override;
  bool close(const std::string& label) override;
  bool destroy(const std::string& label) override;
  bool set_title(const std::string& label, const std::string& title) override;
  bool set_size(const std::string& label, Size inner_logical) override;
  bool set_position(const std::string& label, Position outer_logical) override;
  bool set_always_on_top(const std::string& label, bool on) override;
  bool set_ignore_cursor_events(const std::string& label, bool ignore) override;
  bool set_icon(const std::string& label, const Image& image) override;
  bool set_zoom(const std::string& label, double factor) override;
  bool set_badge_count(const std::string& label, std::optional<std::int64_t> count) override;
  bool start_dragging(const std::string& label) override;
  bool toggle_maximize(const std::string& label) override;
  std::optional<bool> is_visible(const std::string& label) const override;
  std::optional<bool> is_minimized(const std::string& label) const override;
  std::optional<bool> is_maximized(const std::string& label) const override;
  std::optional<bool> is_fullscreen(const std::string& label) const override;
  std::optional<bool> is_focused(const std::string& label) const override;
  std::optional<double> scale_factor(const std::string& label) const override;
  std::optional<Position> outer_position(const std::string& label) const override;
  std::optional<Size> outer_size(const std::string& label) const override;
  std::optional<Size> inner_size(const std::string& label) const override;
  std::optional<std::string> title(const std::string& label) const override;
  std::vector<Monitor> monitors() const override;
  std::optional<Position> cursor_position() const override;
  void set_window_event_handler(WindowEventHandler handler) override;
  void set_permission_handler(PermissionHandler handler) override;
  bool emit_to(const std::string& label, const std::string& event, const Json& payload) override;
  void emit_all(const std::string& event, const Json& payload) override;
  Result<> create_tray(TrayOptions options) override;
  bool has_tray() const override;
  bool tray_shown() const override;
  bool set_tray_image(const Image& image) override;
  bool set_tray_tooltip(const std::string& tooltip) override;
  Result<> set_tray_menu(const Menu& menu) override;
  std::optional<Rect> tray_rect() const override;
  void remove_tray() override;
  Result<> open_url(const std::string& url) override;
  Result<> write_clipboard_text(const std::string& text) override;
  Result<std::optional<std::string>> pick_folder(const std::string& title,
                                                 const std::optional<std::string>& start) override;
  Result<> notify(const Notification& notification) override;
  void set_notification_click_handler(std::function<void(const Json& extra)> handler) override;
  void exit(int code) override;
  void restart() override;

 private:
  friend class HostWindow;
  friend class HostPage;
  friend class PageBridge;

  HostWindow* find(const std::string& label) const;  // event-loop thread only
  void window_event(const std::string& label, WindowEvent& event);
  void window_gone(HostWindow* window);  // takes it out of the table, raises Destroyed, deletes it later
  void page_message(const QString& label, const QString& url, const QString& text, PageBridge* bridge);
  void new_window_requested(const std::string& opener, QWebEngineNewWindowRequest& request);
  void permission_requested(HostPage* page, const QUrl& origin, QWebEnginePage::Feature feature);
  void rebuild_tray_menu(const Menu& menu);

  QWebEngineProfile* profile_;
  std::map<std::string, QPointer<HostWindow>> windows_;
  mutable std::mutex labels_mutex_;
  std::set<std::string> labels_;  // readable from any thread
  WindowEventHandler window_event_handler_;
  PermissionHandler permission_handler_;
  PageMessageHandler page_message_handler_;
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* tray_menu_ = nullptr;
  TrayOptions tray_options_;
  platform::DesktopNotifications* notifications_ = nullptr;
  bool restart_requested_ = false;
  bool ending_ = false;
};

// The RGBA image as a Qt image.
QImage to_qimage(const Image& image);

}  // namespace qv::window
