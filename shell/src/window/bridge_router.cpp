/*
 * Turns one text message from a page into a call and sends the answer back. BridgeRouter::handle
 * parses the message, refuses documents outside the asset origin, and reads the payload. Names
 * listed in is_page_operation then run at once in operation, for the windows "main" and "tray"
 * only; other names go to the command dispatcher with a resolver and a way to open channels. Both
 * routes answer through the same resolver, which lets one answer through. The free functions hold
 * the navigation and URL rules and build the messages the host sends.
 */
#include "window/bridge_router.h"

#include <QByteArray>
#include <QDir>

#include <array>
#include <atomic>
#include <memory>
#include <set>

#include "config.h"
#include "window/app.h"

namespace qv::window {

namespace {

constexpr std::array<std::string_view, 6> kOpenUrlPrefixes{
    "x-apple.systempreferences:", "ms-settings:", "mailto:", "tel:", "http://", "https://"};

std::string not_allowed(const std::string& name) { return "Command " + name + " not allowed by ACL"; }

// Searching backwards from position 0 tests only the start of the text and never scans the rest.
bool starts_with(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// Holds its own copy of the send function, so a command can keep reporting progress after the
// handle call that opened the channel has returned.
class PageChannel : public commands::Channel {
 public:
  PageChannel(std::uint64_t id, BridgeRouter::Send send) : id_(id), send_(std::move(send)) {}
  void send(const Json& message) override { send_(channel_message(id_, message)); }

 private:
  std::uint64_t id_;
  BridgeRouter::Send send_;
};

// The raw body of a call: base64 bytes and headers with lower-cased names.
Result<commands::RawBody> read_raw_body(const Json& message) {
  // Looking up a missing key in a const JSON object is not allowed, so the caller must have
  // checked that "raw" is present.
  const auto& raw = message["raw"];
  if (!raw.is_string()) return Error{"The request body must be sent as base64 text."};
  const std::string& text = raw.get_ref<const std::string&>();
  // Without the abort flag Qt skips characters outside the alphabet and returns altered bytes
  // instead of an error.
  auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return Error{"The request body isn't valid base64."};
  commands::RawBody body;
  body.bytes = decoded.decoded.toStdString();
  if (message.contains("headers") && message["headers"].is_object()) {
    for (const auto& [name, value] : message["headers"].items()) {
      std::string lower = name;
      // tolower is undefined for negative values, which a plain char can hold for bytes above 127;
      // hence the cast.
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // A value that isn't a string is kept as its JSON text, so 5 becomes "5" and true becomes
      // "true". Names that differ only in letter case share one entry, and the one read later
      // wins.
      body.headers[lower] = value.is_string() ? value.get<std::string>() : value.dump();
    }
  }
  return body;
}

}  // namespace

// This list decides the route in handle: a name in it never reaches the command registry, so a
// program command with the same name could not be called by a page.
bool is_page_operation(const std::string& name) {
  static const std::set<std::string> kNames{
      ops::kAppVersion, ops::kEmit,           ops::kEmitTo,       ops::kWriteText,        ops::kDialogOpen,
      ops::kHomeDir,    ops::kNotificationGranted, ops::kNotificationRequest, ops::kNotify, ops::kOpenUrl,
      ops::kSetBadgeCount, ops::kStartDragging, ops::kToggleMaximize, ops::kListWebviews, ops::kSetZoom};
  return kNames.count(name) > 0;
}

bool url_open_allowed(const std::string& url, bool names_program) {
  if (names_program) return false;
  for (auto prefix : kOpenUrlPrefixes) {
    if (starts_with(url, prefix)) return true;
  }
  return false;
}

Navigation navigation_rule(const std::string& label, const std::string& url) {
  // The order matters: other windows are let through before any address is looked at. For "main",
  // an https address opens outside, while "tel:123" is refused even though url_open_allowed would
  // accept it.
  if (label != "main" && label != "tray") return Navigation::Allow;
  if (is_asset_url(url)) return Navigation::Allow;
  for (std::string_view prefix : {"http://", "https://", "mailto:"}) {
    if (starts_with(url, prefix)) return Navigation::OpenOutside;
  }
  return Navigation::Refuse;
}

std::optional<Json> frame_navigation(const PageRequest& request) {
  // An asset initiator means our page pointed the frame somewhere itself, which is not reported.
  // Any other initiator counts as the frame's own choice.
  if (!request.frame_document || is_asset_url(request.initiator)) return std::nullopt;
  return Json{{"url", request.url}};
}

Json answer_message(std::uint64_t id, const commands::Reply& reply) {
  // The "ok" flag and the field added below come from the same test, so an answer carries either
  // "value" or "error", not both.
  Json message{{"kind", "answer"}, {"id", id}, {"ok", reply.is_value()}};
  if (reply.is_value()) message["value"] = reply.value();
  else message["error"] = reply.error();
  return message;
}

Json event_message(const std::string& event, const Json& payload) {
  return Json{{"kind", "event"}, {"event", event}, {"payload", payload}};
}

Json channel_message(std::uint64_t channel, const Json& message) {
  return Json{{"kind", "channel"}, {"channel", channel}, {"message", message}};
}

void BridgeRouter::handle(const std::string& label, const std::string& page_url, const std::string& text,
                          const Send& send) {
  // With exceptions turned off, invalid JSON gives a discarded value, which the next test drops
  // along with messages that are not calls.
  Json message = Json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object() || !message.contains("kind") || message["kind"] != "invoke" ||
      !message.contains("cmd") || !message["cmd"].is_string()) {
    return;  // not a call of ours: nothing to answer
  }
  const std::string name = message["cmd"].get<std::string>();
  std::optional<std::uint64_t> id;
  // An id that is negative, fractional or not a number counts as missing: with "id": 7 the page
  // gets an answer, with "id": -1 the call still runs but its answer is dropped.
  if (message.contains("id") && message["id"].is_number_integer() && message["id"].get<std::int64_t>() >= 0) {
    id = message["id"].get<std::uint64_t>();
  }

  // Every answer goes out once, whichever thread produces it.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  auto resolve = [send, id, answered](commands::Reply reply) {
    // exchange sets the flag and returns its former value in one atomic step, so of two threads
    // answering together only one gets past this line.
    if (answered->exchange(true) || !id) return;
    send(answer_message(*id, reply));
  };

  // A document that is not one of ours (a site the window was led to, a blank page) gets nothing.
  if (!is_asset_url(page_url)) {
    resolve(Error{not_allowed(name)});
    return;
  }

  // A call without usable arguments gets an empty object. When a message has both "raw" and
  // "args", the raw body is used and the arguments are ignored.
  commands::Payload payload = Json::object();
  if (message.contains("raw")) {
    auto body = read_raw_body(message);
    if (!body) {
      resolve(Error{body.error()});
      return;
    }
    payload = std::move(*body);
  } else if (message.contains("args") && message["args"].is_object()) {
    payload = message["args"];
  }

  if (is_page_operation(name)) {
    if (label != "main" && label != "tray") {
      resolve(Error{not_allowed(name)});
      return;
    }
    // Decoding a bad argument can throw; the exception's text becomes the page's error instead of
    // leaving handle.
    try {
      resolve(operation(label, name, payload));
    } catch (const std::exception& e) {
      resolve(Error{e.what()});
    }
    return;
  }

  commands::Call call;
  call.command = name;
  call.window = label;
  call.payload = std::move(payload);
  call.resolve = resolve;
  // The send function is captured by value because channels may be opened after handle has
  // returned, when its reference parameter may be gone.
  call.open_channel = [send](std::uint64_t channel) -> std::shared_ptr<commands::Channel> {
    return std::make_shared<PageChannel>(channel, send);
  };
  commands::invoke(app_, registry_, std::move(call));
}

// Runs in the thread that called handle, and its result is the page's answer. Arguments are
// decoded under the operation's name; optional ones fall back to the defaults given here.
commands::Reply BridgeRouter::operation(const std::string& label, const std::string& name,
                                        const commands::Payload& payload) {
  using commands::decode;
  Shell& shell = app_.shell();
  if (name == ops::kAppVersion) return Json(std::string(config::kVersion));
  if (name == ops::kEmitTo) {
    auto target = decode<std::string>(payload, "target", name);
    auto event = decode<std::string>(payload, "event", name);
    auto value = decode<std::optional<Json>>(payload, "payload", name);
    shell.emit_to(target, event, value.value_or(Json(nullptr)));
    return Json(nullptr);
  }
  if (name == ops::kEmit) {
    auto event = decode<std::string>(payload, "event", name);
    auto value = decode<std::optional<Json>>(payload, "payload", name);
    shell.emit_all(event, value.value_or(Json(nullptr)));
    return Json(nullptr);
  }
  if (name == ops::kWriteText) {
    return shell.write_clipboard_text(decode<std::string>(payload, "text", name));
  }
  if (name == ops::kDialogOpen) {
    // Pages pick folders only (an agent's folder).
    if (!decode<std::optional<bool>>(payload, "directory", name).value_or(false)) {
      return Error{"Only a folder can be chosen here."};
    }
    auto title = decode<std::optional<std::string>>(payload, "title", name);
    auto start = decode<std::optional<std::string>>(payload, "defaultPath", name);
    auto picked = shell.pick_folder(title.value_or("Choose a folder"), start);
    if (!picked) return Error{picked.error()};
    // There are two layers: the result says whether the dialog worked, the optional inside whether
    // a folder was chosen. No choice is therefore answered with null, not with an error.
    return picked->has_value() ? Json(**picked) : Json(nullptr);
  }
  if (name == ops::kHomeDir) return Json(QDir::homePath().toStdString());
  // System notifications need no permission from the user here.
  if (name == ops::kNotificationGranted) return Json(true);
  if (name == ops::kNotificationRequest) return Json("granted");
  if (name == ops::kNotify) {
    Notification notification;
    notification.title = decode<std::string>(payload, "title", name);
    notification.body = decode<std::optional<std::string>>(payload, "body", name).value_or("");
    notification.sound = decode<std::optional<std::string>>(payload, "sound", name);
    notification.extra = decode<std::optional<Json>>(payload, "extra", name).value_or(Json(nullptr));
    return shell.notify(notification);
  }
  if (name == ops::kOpenUrl) {
    auto url = decode<std::string>(payload, "url", name);
    auto with = decode<std::optional<std::string>>(payload, "with", name);
    // Naming any program is enough for a refusal, even when the address itself has an allowed
    // prefix.
    if (!url_open_allowed(url, with.has_value())) return Error{"Not allowed to open url " + url};
    return shell.open_url(url);
  }
  if (name == ops::kSetBadgeCount) {
    // The badge, like dragging and maximizing, applies to the calling window; only the zoom
    // operation takes its target window from the arguments.
    shell.set_badge_count(label, decode<std::optional<std::int64_t>>(payload, "count", name));
    return Json(nullptr);
  }
  if (name == ops::kStartDragging) {
    shell.start_dragging(label);
    return Json(nullptr);
  }
  if (name == ops::kToggleMaximize) {
    shell.toggle_maximize(label);
    return Json(nullptr);
  }
  if (name == ops::kListWebviews) {
    Json list = Json::array();
    for (const auto& window : shell.window_labels()) list.push_back(Json{{"label", window}});
    return list;
  }
  if (name == ops::kSetZoom) {
    auto target = decode<std::string>(payload, "label", name);
    auto factor = decode<double>(payload, "factor", name);
    if (!shell.set_zoom(target, factor)) return Error{"There is no window called " + target + "."};
    return Json(nullptr);
  }
  // Every name in is_page_operation has a branch above, so this is reached only if a name is added
  // there without one here.
  return Error{commands::not_found(name)};
}

}  // namespace qv::window
