// The host side of the page bridge, without the transport: reads one message of a page, checks who
// is calling, and hands it to the command dispatcher or to one of the shell's page operations.
//
// Messages, page -> host (JSON text):
//   {"kind":"invoke", "id":<n>, "cmd":"<name>", "args":{...}}
//   {"kind":"invoke", "id":<n>, "cmd":"<name>", "raw":"<base64>", "headers":{"x-name":"value"}}
// "id" may be left out when the page wants no answer. Host -> page:
//   {"kind":"answer", "id":<n>, "ok":true, "value":<json>}  |  {..., "ok":false, "error":"<sentence>"}
//   {"kind":"event", "event":"<name>", "payload":<json>}
//   {"kind":"channel", "channel":<n>, "message":<json>}
// A progress channel travels as the argument {"$qvChannel": <n>}.
//
// Who may call: only the program's own pages (documents under the asset origin). The shell's page
// operations (ops:: below) are further limited to the windows "main" and "tray"; every other name
// is one of the program's own commands. A refused call fails with "Command <name> not allowed by ACL".
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/commands.h"
#include "app/result.h"

namespace qv::window {

class App;

// The page operations, by the names under which a page calls them.
namespace ops {
inline constexpr const char* kAppVersion = "app_version";
inline constexpr const char* kEmit = "emit";
inline constexpr const char* kEmitTo = "emit_to";
inline constexpr const char* kWriteText = "clipboard_write_text";
inline constexpr const char* kDialogOpen = "dialog_open";
inline constexpr const char* kHomeDir = "home_dir";
inline constexpr const char* kNotificationGranted = "notification_permission_granted";
inline constexpr const char* kNotificationRequest = "notification_request_permission";
inline constexpr const char* kNotify = "notification_send";
inline constexpr const char* kOpenUrl = "open_url";
inline constexpr const char* kSetBadgeCount = "window_set_badge_count";
inline constexpr const char* kStartDragging = "window_start_dragging";
inline constexpr const char* kToggleMaximize = "window_toggle_maximize";
inline constexpr const char* kListWebviews = "webview_list";
inline constexpr const char* kSetZoom = "webview_set_zoom";
}  // namespace ops

// Whether a name is one of the page operations (and not one of the program's own commands).
bool is_page_operation(const std::string& name);

// The host event that carries a click on a system notification to the main window's page, with
// the payload {"extra": <the notification's data>}.
inline constexpr const char* kNotificationActionEvent = "notification:action";

// Whether the URL-opening facility may open this URL for a page: it starts with one of the allowed
// prefixes (letter case included) and names no program to open it with.
bool url_open_allowed(const std::string& url, bool names_program);

// Where a top-level navigation of a window's page may go. The program's own windows ("main",
// "tray") never leave the asset origin: a navigation elsewhere is refused, and an http, https or
// mailto address goes to the user's browser or mail program instead, as a link meant for a new
// window does. Other windows (huddle windows, overlays) show what their opener writes.
enum class Navigation { Allow, Refuse, OpenOutside };
Navigation navigation_rule(const std::string& label, const std::string& url);

// The host event that tells a page that one of its frames starts loading a page of the frame's own
// choosing (a link in it, a script setting its location), before that page is there, with the
// payload {"url": <that page's address>}. The app frame ends its app's session on it.
inline constexpr const char* kFrameNavigatingEvent = "frame:navigating";

// A request of one of our pages as the engine tells of it, as far as frame_navigation needs it.
struct PageRequest {
  // The document of a frame inside the page (not the page's own document, not a part of a page).
  bool frame_document = false;
  // The origin that started the request: empty when the engine names none or it is opaque (a
  // sandboxed frame's own document).
  std::string initiator;
  std::string url;
};

// The "frame:navigating" payload for a request that takes a frame of our page to a page the frame
// chose itself, before that page has loaded; nothing for a frame our page points somewhere (an
// app's first page, a relaunch) or any other request.
std::optional<Json> frame_navigation(const PageRequest& request);

class BridgeRouter {
 public:
  // Sends one message to the calling page; safe from any thread, dropped when the page is gone.
  using Send = std::function<void(const Json& message)>;

  BridgeRouter(App& app, const commands::CommandRegistry& registry) : app_(app), registry_(registry) {}

  // One message from the page of window `label`, whose document is at `page_url`.
  void handle(const std::string& label, const std::string& page_url, const std::string& text, const Send& send);

 private:
  commands::Reply operation(const std::string& label, const std::string& name, const commands::Payload& payload);

  App& app_;
  const commands::CommandRegistry& registry_;
};

// The message objects the host sends.
Json answer_message(std::uint64_t id, const commands::Reply& reply);
Json event_message(const std::string& event, const Json& payload);
Json channel_message(std::uint64_t channel, const Json& message);

}  // namespace qv::window
