// The window shell as the host modules see it: windows found by label, their events, host events to
// the pages, the tray icon with its menu, and the desktop facilities (open a URL, clipboard text,
// folder picker, notifications). Host modules reach windows only through this interface, so their
// rules run against a recording fake (window/fake_shell.h) in tests and against Qt (QtShell) in the
// program.
//
// Threads: every operation may be called from any thread. The Qt shell does the window work on the
// event-loop thread (waiting for it when called from elsewhere); handlers handed to the shell are
// always called on the event-loop thread.
//
// Units: positions and sizes that the shell reports (queries, events, monitors, cursor) are physical
// pixels; divide by the window's or monitor's scale factor for logical pixels. Positions and sizes
// handed to the shell (window options, set_size, set_position) are logical pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/result.h"

namespace qv::window {

struct Position {
  double x = 0;
  double y = 0;
  bool operator==(const Position&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

// An image as straight RGBA bytes, row by row (width * height * 4 bytes).
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// One monitor of the computer.
struct Monitor {
  std::string name;
  Rect bounds;     // physical pixels
  Rect work_area;  // physical pixels: the part that panels and docks leave free
  double scale = 1;
};

// ---- window events --------------------------------------------------------------------------

struct WindowEvent {
  enum class Kind {
    Resized,             // size: the new inner size
    Moved,               // position: the new outer position
    CloseRequested,      // the handler may call prevent_close() to keep the window open
    Destroyed,           // the window is gone; its label may be used again
    Focused,             // focused: gained (true) or lost (false)
    ScaleFactorChanged,  // scale: the new scale factor; size: the new inner size
    ThemeChanged,
  };
  WindowEvent(Kind kind) : kind(kind) {}  // NOLINT: implicit, so {Kind::Moved} reads as an event
  Kind kind;
  Size size;
  Position position;
  bool focused = false;
  double scale = 1;

  void prevent_close() { close_prevented = true; }
  bool close_prevented = false;
};

using WindowEventHandler = std::function<void(const std::string& label, WindowEvent& event)>;

// ---- what a window is built with --------------------------------------------------------------

// A page's request for a new window (window.open). The shell hands it to the window's new-window
// handler; a window built with `opened_from` set to it becomes the window the page's call returns.
struct NewWindowRequest {
  std::string url{};                 // the requested URL as the page gave it, e.g. "about:blank"
  std::string opener{};              // label of the window whose page asked
  std::shared_ptr<void> native{};    // the shell's own handle of the request
};

enum class NewWindowAnswer { Deny, UseWindow };

enum class PageLoad { Started, Finished };

using NewWindowHandler = std::function<NewWindowAnswer(const NewWindowRequest& request)>;
using PageLoadHandler = std::function<void(const std::string& label, const std::string& url, PageLoad event)>;
using TitleHandler = std::function<void(const std::string& label, const std::string& title)>;

struct WindowOptions {
  std::string label{};
  std::string url{};  // absolute, e.g. window::asset_url("tray.html") or "about:blank"
  std::string title{};
  std::optional<Size> inner_size{};      // logical
  std::optional<Size> min_inner_size{};  // logical
  std::optional<Position> position{};    // logical, outer top-left; none: the shell's choice
  bool visible = true;
  bool focused = true;    // takes the focus when shown
  bool focusable = true;
  bool decorations = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool transparent = false;
  bool shadow = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool content_protected = false;
  bool visible_on_all_workspaces = false;
  std::optional<Image> icon{};  // the window's icon from its first frame; none: the system's
  std::optional<NewWindowRequest> opened_from{};  // build the window a page asked for
  NewWindowHandler on_new_window{};  // none: every new-window request of the page is denied
  PageLoadHandler on_page_load{};
  TitleHandler on_title_changed{};
};

// ---- tray icon and menus ----------------------------------------------------------------------

struct MenuItem {
  enum class Kind { Action, Check, Separator, Submenu };
  Kind kind = Kind::Action;
  std::string id;    // reported to the menu handler when chosen
  std::string text;
  bool enabled = true;
  bool checked = false;            // Check items
  std::vector<MenuItem> children;  // Submenu items

  static MenuItem action(std::string id, std::string text, bool enabled = true) {
    return {Kind::Action, std::move(id), std::move(text), enabled, false, {}};
  }
  static MenuItem check(std::string id, std::string text, bool checked, bool enabled = true) {
    return {Kind::Check, std::move(id), std::move(text), enabled, checked, {}};
  }
  static MenuItem separator() { return {Kind::Separator, {}, {}, true, false, {}}; }
  static MenuItem submenu(std::string text, std::vector<MenuItem> children) {
    return {Kind::Submenu, {}, std::move(text), true, false, std::move(children)};
  }
};

struct Menu {
  std::vector<MenuItem> items;
};

struct TrayClick {
  enum class Button { Left, Right, Middle };
  enum class Kind { Click, DoubleClick };
  Button button = Button::Left;
  Kind kind = Kind::Click;
  Position cursor;        // physical
  std::optional<Rect> icon;  // physical; none when the tray host does not tell
};

struct TrayOptions {
  std::string id{};
  Image image{};
  std::string tooltip{};
  Menu menu{};
  bool menu_on_left_click = false;
  std::function<void(const TrayClick&)> on_click{};
  std::function<void(const std::string& item_id)> on_menu_item{};
};

// ---- permissions ------------------------------------------------------------------------------

enum class PermissionKind {
  Microphone,
  Camera,
  Geolocation,
  Notifications,
  ClipboardRead,
  MidiSysex,
  SensitiveResource,
  LocalFonts,
  WindowManagement,
  MultipleDownloads,
  FileReadWrite,
  Autoplay,
  DisplayCapture,
  Unknown,
};

enum class PermissionAnswer { Allow, Deny, Default };

struct PermissionRequest {
  std::string label;   // the asking web view's window
  std::string origin;  // the origin that asks (scheme://host[:port])
  bool top_frame = true;
  PermissionKind kind = PermissionKind::Unknown;
};

using PermissionHandler = std::function<PermissionAnswer(const PermissionRequest& request)>;

// ---- facilities -------------------------------------------------------------------------------

struct Notification {
  std::string title{};
  std::string body{};
  std::optional<std::string> sound{};  // "Default" asks for the system sound
  Json extra{};                        // handed back with a click
};

// ---- the shell --------------------------------------------------------------------------------

class Shell {
 public:
  virtual ~Shell() = default;

  // Windows. Every window has a unique label ("main", "tray", "huddle-<n>", "screen-marks-<n>").
  virtual Result<> create_window(const WindowOptions& options) = 0;
  virtual bool has_window(const std::string& label) const = 0;
  virtual std::vector<std::string> window_labels() const = 0;

  // Window operations: false when the window is gone or the operation failed (best effort).
  virtual bool show(const std::string& label) = 0;
  virtual bool hide(const std::string& label) = 0;
  virtual bool set_focus(const std::string& label) = 0;
  virtual bool unminimize(const std::string& label) = 0;
  virtual bool close(const std::string& label) = 0;    // raises CloseRequested, which may refuse it
  virtual bool destroy(const std::string& label) = 0;  // no close request; Destroyed follows
  virtual bool set_title(const std::string& label, const std::string& title) = 0;
  // The program sizes a window also when the user may not resize it.
  virtual bool set_size(const std::string& label, Size inner_logical) = 0;
  virtual bool set_position(const std::string& label, Position outer_logical) = 0;
  virtual bool set_always_on_top(const std::string& label, bool on) = 0;
  virtual bool set_ignore_cursor_events(const std::string& label, bool ignore) = 0;
  virtual bool set_icon(const std::string& label, const Image& image) = 0;
  virtual bool set_zoom(const std::string& label, double factor) = 0;
  virtual bool set_badge_count(const std::string& label, std::optional<std::int64_t> count) = 0;
  virtual bool start_dragging(const std::string& label) = 0;
  virtual bool toggle_maximize(const std::string& label) = 0;

  // Window queries: none when the window is gone or the query failed.
  virtual std::optional<bool> is_visible(const std::string& label) const = 0;
  virtual std::optional<bool> is_minimized(const std::string& label) const = 0;
  virtual std::optional<bool> is_maximized(const std::string& label) const = 0;
  virtual std::optional<bool> is_fullscreen(const std::string& label) const = 0;
  virtual std::optional<bool> is_focused(const std::string& label) const = 0;
  virtual std::optional<double> scale_factor(const std::string& label) const = 0;
  virtual std::optional<Position> outer_position(const std::string& label) const = 0;
  virtual std::optional<Size> outer_size(const std::string& label) const = 0;
  virtual std::optional<Size> inner_size(const std::string& label) const = 0;
  virtual std::optional<std::string> title(const std::string& label) const = 0;

  // Monitors and the mouse cursor (physical pixels).
  virtual std::vector<Monitor> monitors() const = 0;
  virtual std::optional<Position> cursor_position() const = 0;

  // The one window-event handler, which sees every event of every window.
  virtual void set_window_event_handler(WindowEventHandler handler) = 0;
  // The permission hook for every web view of every window.
  virtual void set_permission_handler(PermissionHandler handler) = 0;

  // Host events to the pages. emit_to reaches the page of one window only (false when it has
  // none); emit_all reaches every page. Pages listen by event name.
  virtual bool emit_to(const std::string& label, const std::string& event, const Json& payload) = 0;
  virtual void emit_all(const std::string& event, const Json& payload) = 0;

  // The tray icon. Creating it fails with a sentence when the desktop has no tray host.
  virtual Result<> create_tray(TrayOptions options) = 0;
  virtual bool has_tray() const = 0;
  // Whether a tray host shows the icon now: the desktop's panel may have gone since it was made.
  virtual bool tray_shown() const = 0;
  virtual bool set_tray_image(const Image& image) = 0;
  virtual bool set_tray_tooltip(const std::string& tooltip) = 0;
  virtual Result<> set_tray_menu(const Menu& menu) = 0;
  virtual std::optional<Rect> tray_rect() const = 0;  // physical; none when unknown
  virtual void remove_tray() = 0;

  // Facilities.
  virtual Result<> open_url(const std::string& url) = 0;  // the system's default handler
  virtual Result<> write_clipboard_text(const std::string& text) = 0;
  // A folder picker; none when the user cancels.
  virtual Result<std::optional<std::string>> pick_folder(const std::string& title,
                                                         const std::optional<std::string>& start) = 0;
  // A system notification; a click on it calls the handler with the notification's extra data.
  virtual Result<> notify(const Notification& notification) = 0;
  virtual void set_notification_click_handler(std::function<void(const Json& extra)> handler) = 0;

  // Ends the event loop (the exit hook runs); with restart, the program then starts again.
  virtual void exit(int code) = 0;
  virtual void restart() = 0;
};

// The absolute URL of an embedded page, e.g. asset_url("tray.html") -> "quorvane://localhost/tray.html".
std::string asset_url(const std::string& path);

// Whether a URL lies under the asset origin (scheme, host and port exactly).
bool is_asset_url(const std::string& url);

}  // namespace qv::window
