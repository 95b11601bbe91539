// A recording stand-in for the window shell, for tests of host rules. Windows are plain records
// that tests can inspect and adjust; every operation is also appended to `calls` as one line
// ("show main", "destroy huddle-1", "emit_to tray tray:state", ...), so order can be checked.
// Single-threaded use only (tests drive it from the test thread), but guarded so that a module's
// own threads can call it without tearing it.
#pragma once

#include <map>
#include <mutex>

#include "window/shell.h"

namespace qv::window {

// Window changes go through act() and state questions through query(), both under mutex_. An
// operation that logs does so before it looks for its window or tray, so refused attempts show in
// `calls` too; queries and handler setters leave no line. Page and window handlers are called with
// the lock released, so they can change the window table. Nothing happens by itself: page loads,
// new-window requests and user closes occur when a test calls load(), request_new_window() or
// user_close().
class FakeShell : public Shell {
 public:
  struct Window {
    // Kept as given at creation: the setters change the fields below, not these options. The page
    // handlers are looked up here.
    WindowOptions options;
    bool visible = true;
    bool minimized = false;
    bool maximized = false;
    bool fullscreen = false;
    bool focused = false;
    bool ignore_cursor = false;
    bool always_on_top = false;
    double scale = 1;
    Position outer_position;
    // Starts equal to inner_size. set_size() changes inner_size alone, so a test that cares about
    // the frame sets this itself.
    Size outer_size;
    Size inner_size;
    std::string title;
    std::optional<Image> icon;
    double zoom = 1;
    std::optional<std::int64_t> badge;
    // Make the next queries of this window fail (answer none).
    bool queries_fail = false;
  };

  struct Emitted {
    std::string target;  // a label, or "*" for every page
    std::string event;
    Json payload;
  };

  // ---- knobs for tests ----
  std::optional<std::string> create_window_error;  // the next create_window fails with it
  // Stays set after a failure, unlike create_window_error, so every create_tray fails until the
  // test clears it.
  std::optional<std::string> tray_error;           // create_tray fails with it (no tray host)
  bool tray_host_gone = false;                     // the tray host went after the icon was made
  std::vector<Monitor> monitor_list;
  std::optional<Position> cursor;
  bool monitors_fail = false;

  // ---- what happened ----
  std::vector<std::string> calls;
  // Keyed and sorted by label, so window_labels() answers in label order, not in order of
  // creation.
  std::map<std::string, Window> windows;
  std::vector<Emitted> emitted;
  std::optional<TrayOptions> tray;
  std::vector<std::string> opened_urls;
  std::vector<std::string> clipboard;
  std::vector<Notification> notifications;
  std::optional<std::string> picked_folder;  // what pick_folder answers
  std::optional<int> exit_code;
  bool restarted = false;

  WindowEventHandler window_event_handler;
  // Only stored: no method here raises a permission request, so a test calls it directly. The same
  // goes for notification_click_handler.
  PermissionHandler permission_handler;
  std::function<void(const Json&)> notification_click_handler;

  // Raises a window event as the shell would and answers it (prevent_close shows in it).
  WindowEvent fire(const std::string& label, WindowEvent event) {
    // A handler that sets close_prevented changes this local event, which is how the answer gets
    // back to user_close().
    if (window_event_handler) window_event_handler(label, event);
    return event;
  }

  // A user's close click: CloseRequested, then destruction unless refused.
  bool user_close(const std::string& label) {
    // False means either that there is no such window or that the handler refused the close;
    // has_window() tells the two apart.
    if (!has_window(label)) return false;
    WindowEvent event = fire(label, {WindowEvent::Kind::CloseRequested});
    if (event.close_prevented) return false;
    // If the handler already destroyed the window, this finds nothing and raises no second
    // Destroyed event, yet the answer is still true.
    destroy(label);
    return true;
  }

  // A page's new-window request, handed to the opener's handler.
  NewWindowAnswer request_new_window(const std::string& opener, const std::string& url) {
    // The handler is copied under the lock and called after it. It may then destroy the opener,
    // whose record holds the original function, without ending the function that is running.
    NewWindowHandler handler;
    {
      std::lock_guard lock(mutex_);
      auto it = windows.find(opener);
      if (it == windows.end() || !it->second.options.on_new_window) return NewWindowAnswer::Deny;
      handler = it->second.options.on_new_window;
    }
    return handler(NewWindowRequest{url, opener, nullptr});
  }

  // A page load of a window, handed to its handler.
  void load(const std::string& label, const std::string& url, PageLoad event) {
    // Copied out before the call for the same reason as in request_new_window(). An unknown label
    // or a window without a handler is passed over silently.
    PageLoadHandler handler;
    {
      std::lock_guard lock(mutex_);
      auto it = windows.find(label);
      if (it == windows.end()) return;
      handler = it->second.options.on_page_load;
    }
    if (handler) handler(label, url, event);
  }

  // Answers copies in the order they were emitted. The target isn't compared, so emit_all entries
  // ("*") are found as well.
  std::vector<Emitted> emitted_named(const std::string& event) const {
    std::lock_guard lock(mutex_);
    std::vector<Emitted> found;
    for (const auto& e : emitted)
      if (e.event == event) found.push_back(e);
    return found;
  }

  // ---- Shell ----
  Result<> create_window(const WindowOptions& options) override {
    std::lock_guard lock(mutex_);
    calls.push_back("create_window " + options.label);
    if (create_window_error) {
      std::string error = *create_window_error;
      // Cleared on use, so a test can check a retry: the first create_window fails, and the second
      // with the same options goes through, as the failed one left no record.
      create_window_error.reset();
      return Error{error};
    }
    // Checked before anything is stored, so a duplicate label leaves the existing window
    // untouched.
    if (windows.count(options.label)) return Error{"a window labelled " + options.label + " already exists"};
    Window window;
    window.options = options;
    window.visible = options.visible;
    // A window created hidden is never focused at first, even when its options ask for focus.
    window.focused = options.visible && options.focused;
    window.title = options.title;
    if (options.inner_size) window.inner_size = *options.inner_size;
    window.outer_size = window.inner_size;
    if (options.position) window.outer_position = *options.position;
    windows[options.label] = window;
    return {};
  }
  bool has_window(const std::string& label) const override {
    std::lock_guard lock(mutex_);
    return windows.count(label) > 0;
  }
  std::vector<std::string> window_labels() const override {
    std::lock_guard lock(mutex_);
    std::vector<std::string> labels;
    for (const auto& [label, window] : windows) labels.push_back(label);
    return labels;
  }

  bool show(const std::string& label) override { return act("show", label, [](Window& w) { w.visible = true; }); }
  bool hide(const std::string& label) override { return act("hide", label, [](Window& w) { w.visible = false; }); }
  // Marks this window alone; the focused flag of other windows stays as it was, and so does this
  // one's visibility.
  bool set_focus(const std::string& label) override {
    return act("set_focus", label, [](Window& w) { w.focused = true; });
  }
  bool unminimize(const std::string& label) override {
    return act("unminimize", label, [](Window& w) { w.minimized = false; });
  }
  // Leaves two lines when nobody objects: "close main" and then "destroy main". With a handler
  // that prevents the close, only "close main" is logged and the window stays.
  bool close(const std::string& label) override {
    {
      std::lock_guard lock(mutex_);
      calls.push_back("close " + label);
    }
    return user_close(label);
  }
  bool destroy(const std::string& label) override {
    {
      std::lock_guard lock(mutex_);
      calls.push_back("destroy " + label);
      // The record goes before the event is raised, so a Destroyed handler that asks has_window()
      // for this label gets false. Destroying an unknown label raises no event.
      if (!windows.erase(label)) return false;
    }
    fire(label, {WindowEvent::Kind::Destroyed});
    return true;
  }
  bool set_title(const std::string& label, const std::string& title) override {
    return act("set_title", label, [&](Window& w) { w.title = title; });
  }
  bool set_size(const std::string& label, Size size) override {
    return act("set_size", label, [&](Window& w) { w.inner_size = size; });
  }
  bool set_position(const std::string& label, Position position) override {
    return act("set_position", label, [&](Window& w) { w.outer_position = position; });
  }
  bool set_always_on_top(const std::string& label, bool on) override {
    return act("set_always_on_top", label, [&](Window& w) { w.always_on_top = on; });
  }
  bool set_ignore_cursor_events(const std::string& label, bool ignore) override {
    return act("set_ignore_cursor_events", label, [&](Window& w) { w.ignore_cursor = ignore; });
  }
  bool set_icon(const std::string& label, const Image& image) override {
    return act("set_icon", label, [&](Window& w) { w.icon = image; });
  }
  bool set_zoom(const std::string& label, double factor) override {
    return act("set_zoom", label, [&](Window& w) { w.zoom = factor; });
  }
  // A count of none is stored as none, which is also the starting value; `calls` tells a cleared
  // badge from one never set.
  bool set_badge_count(const std::string& label, std::optional<std::int64_t> count) override {
    return act("set_badge_count", label, [&](Window& w) { w.badge = count; });
  }
  bool start_dragging(const std::string& label) override { return act("start_dragging", label, [](Window&) {}); }
  bool toggle_maximize(const std::string& label) override {
    return act("toggle_maximize", label, [](Window& w) { w.maximized = !w.maximized; });
  }

  std::optional<bool> is_visible(const std::string& label) const override {
    return query<bool>(label, [](const Window& w) { return w.visible; });
  }
  std::optional<bool> is_minimized(const std::string& label) const override {
    return query<bool>(label, [](const Window& w) { return w.minimized; });
  }
  std::optional<bool> is_maximized(const std::string& label) const override {
    return query<bool>(label, [](const Window& w) { return w.maximized; });
  }
  std::optional<bool> is_fullscreen(const std::string& label) const override {
    return query<bool>(label, [](const Window& w) { return w.fullscreen; });
  }
  std::optional<bool> is_focused(const std::string& label) const override {
    return query<bool>(label, [](const Window& w) { return w.focused; });
  }
  std::optional<double> scale_factor(const std::string& label) const override {
    return query<double>(label, [](const Window& w) { return w.scale; });
  }
  std::optional<Position> outer_position(const std::string& label) const override {
    return query<Position>(label, [](const Window& w) { return w.outer_position; });
  }
  std::optional<Size> outer_size(const std::string& label) const override {
    return query<Size>(label, [](const Window& w) { return w.outer_size; });
  }
  std::optional<Size> inner_size(const std::string& label) const override {
    return query<Size>(label, [](const Window& w) { return w.inner_size; });
  }
  std::optional<std::string> title(const std::string& label) const override {
    return query<std::string>(label, [](const Window& w) { return w.title; });
  }

  // A failure looks like an empty list, since the return type has no room for an error.
  std::vector<Monitor> monitors() const override {
    std::lock_guard lock(mutex_);
    return monitors_fail ? std::vector<Monitor>{} : monitor_list;
  }
  std::optional<Position> cursor_position() const override {
    std::lock_guard lock(mutex_);
    return cursor;
  }

  void set_window_event_handler(WindowEventHandler handler) override { window_event_handler = std::move(handler); }
  void set_permission_handler(PermissionHandler handler) override { permission_handler = std::move(handler); }

  bool emit_to(const std::string& label, const std::string& event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    calls.push_back("emit_to " + label + " " + event);
    // A message to a missing window is logged in `calls` but not added to `emitted`, which holds
    // only what had a window to go to.
    if (!windows.count(label)) return false;
    emitted.push_back({label, event, payload});
    return true;
  }
  void emit_all(const std::string& event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    calls.push_back("emit_all " + event);
    // One entry however many windows there are, and also when there are none.
    emitted.push_back({"*", event, payload});
  }

  Result<> create_tray(TrayOptions options) override {
    std::lock_guard lock(mutex_);
    calls.push_back("create_tray " + options.id);
    if (tray_error) return Error{*tray_error};
    // A second create_tray replaces the first tray's options as a whole.
    tray = std::move(options);
    return {};
  }
  bool has_tray() const override {
    std::lock_guard lock(mutex_);
    return tray.has_value();
  }
  // Differs from has_tray() once tray_host_gone is set: the tray still exists and can be changed,
  // but isn't shown.
  bool tray_shown() const override {
    std::lock_guard lock(mutex_);
    return tray.has_value() && !tray_host_gone;
  }
  bool set_tray_image(const Image& image) override {
    std::lock_guard lock(mutex_);
    calls.push_back("set_tray_image");
    if (!tray) return false;
    tray->image = image;
    return true;
  }
  bool set_tray_tooltip(const std::string& tooltip) override {
    std::lock_guard lock(mutex_);
    calls.push_back("set_tray_tooltip " + tooltip);
    if (!tray) return false;
    tray->tooltip = tooltip;
    return true;
  }
  Result<> set_tray_menu(const Menu& menu) override {
    std::lock_guard lock(mutex_);
    calls.push_back("set_tray_menu");
    // Answers an error where the image and tooltip setters answer false, since this one returns a
    // Result.
    if (!tray) return Error{"There is no tray icon."};
    tray->menu = menu;
    return {};
  }
  std::optional<Rect> tray_rect() const override {
    std::lock_guard lock(mutex_);
    // Comes from the test's own field and not from `tray`: creating or removing the tray doesn't
    // change it.
    return tray_icon_rect;
  }
  void remove_tray() override {
    std::lock_guard lock(mutex_);
    calls.push_back("remove_tray");
    tray.reset();
  }
  std::optional<Rect> tray_icon_rect;

  Result<> open_url(const std::string& url) override {
    std::lock_guard lock(mutex_);
    calls.push_back("open_url " + url);
    opened_urls.push_back(url);
    return {};
  }
  Result<> write_clipboard_text(const std::string& text) override {
    std::lock_guard lock(mutex_);
    // The text isn't in the log line; it is in `clipboard`, whose last entry is the newest.
    calls.push_back("write_clipboard_text");
    clipboard.push_back(text);
    return {};
  }
  Result<std::optional<std::string>> pick_folder(const std::string& title,
                                                 const std::optional<std::string>& start) override {
    std::lock_guard lock(mutex_);
    calls.push_back("pick_folder " + title);
    // `start` is ignored. With picked_folder unset this is a success holding no folder, the same
    // answer QtShell gives when its dialog returns none.
    return picked_folder;
  }
  Result<> notify(const Notification& notification) override {
    std::lock_guard lock(mutex_);
    calls.push_back("notify " + notification.title);
    notifications.push_back(notification);
    return {};
  }
  void set_notification_click_handler(std::function<void(const Json&)> handler) override {
    notification_click_handler = std::move(handler);
  }

  // Returns to the caller and the windows stay, so code after an exit() call still runs in a test.
  void exit(int code) override {
    std::lock_guard lock(mutex_);
    calls.push_back("exit " + std::to_string(code));
    exit_code = code;
  }
  void restart() override {
    std::lock_guard lock(mutex_);
    calls.push_back("restart");
    restarted = true;
    // Ends with code 0, as QtShell's restart does, but logs only "restart", with no "exit 0" line.
    exit_code = 0;
  }

 private:
  // Logs name and label, then applies `change` to the record under the lock; false when the label
  // is unknown. The new value isn't logged: set_title("main", "Inbox") leaves "set_title main",
  // and the title is read from `windows`.
  template <class F>
  bool act(const char* name, const std::string& label, F&& change) {
    std::lock_guard lock(mutex_);
    calls.push_back(std::string(name) + " " + label);
    auto it = windows.find(label);
    if (it == windows.end()) return false;
    change(it->second);
    return true;
  }
  // Reads one value under the lock without logging. An unknown label and queries_fail give the
  // same none, so callers can be tested for a window that stops answering while it still exists.
  template <class T, class F>
  std::optional<T> query(const std::string& label, F&& read) const {
    std::lock_guard lock(mutex_);
    auto it = windows.find(label);
    if (it == windows.end() || it->second.queries_fail) return std::nullopt;
    return read(it->second);
  }

  // Mutable because const queries lock it too, and recursive so that a thread already holding it
  // can call another method without deadlock. The public fields can be reached without it.
  mutable std::recursive_mutex mutex_;
};

}  // namespace qv::window
