// The host side of the page bridge: who may call, the page operations and their scopes, raw bodies,
// channels and the page-to-page relay.
#include <gtest/gtest.h>

#include "app/commands.h"
#include "window/app.h"
#include "window/bridge_router.h"
#include "window/fake_shell.h"

namespace qv::window {
namespace {

constexpr const char* kOurPage = "quorvane://localhost/index.html";

// Each test gets a new shell, app, registry and router. The order of the members matters: the app
// is built from the shell and the router from the app and the registry, so those must be
// constructed first and destroyed last.
class Router : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three kinds of window: main and tray, which hold the grant for page operations, and a huddle
    // window, which doesn't and which starts on about:blank.
    ASSERT_TRUE(shell_->create_window({.label = "main", .url = kOurPage}));
    ASSERT_TRUE(shell_->create_window({.label = "tray", .url = "quorvane://localhost/tray.html"}));
    ASSERT_TRUE(shell_->create_window({.label = "huddle-1", .url = "about:blank"}));
    // Echo sends back the window label and the arguments, so a test can see what the router handed
    // to the command.
    registry_.add_sync("echo", [](commands::Invocation& call) -> commands::Reply {
      return Json{{"window", call.window}, {"args", std::get<Json>(call.payload)}};
    });
    registry_.add_sync("raw", [](commands::Invocation& call) -> commands::Reply {
      const commands::RawBody* body = call.raw();
      if (!body) return Error{"Send the recording as raw bytes."};
      return Json{{"bytes", body->bytes}, {"headers", body->headers}};
    });
    // Sends one channel message before returning its answer. Opening the channel comes first, so a
    // call without a usable `onProgress` fails there and sends nothing.
    registry_.add_sync("progress", [](commands::Invocation& call) -> commands::Reply {
      call.channel("onProgress")->send(Json{{"done", 3}});
      return Json(nullptr);
    });
  }

  // Sends one page message and answers what the page got back.
  std::vector<Json> post(const std::string& label, const std::string& url, const Json& message) {
    std::vector<Json> received;
    // The callback writes to a local vector, so everything must arrive before `handle` returns.
    // That holds for the sync commands registered here; an async command would need a collector
    // that outlives this call.
    router_.handle(label, url, message.dump(), [&](const Json& m) { received.push_back(m); });
    return received;
  }

  // Wraps a command in an invoke message with the fixed id 9 and expects exactly one message back.
  // It therefore doesn't suit commands that also send channel messages; those tests call `post`
  // directly.
  Json answer(const std::string& label, const std::string& url, const std::string& cmd, Json args = Json::object()) {
    auto received = post(label, url, Json{{"kind", "invoke"}, {"id", 9}, {"cmd", cmd}, {"args", std::move(args)}});
    EXPECT_EQ(received.size(), 1u);
    return received.empty() ? Json() : received.back();
  }

  std::string error(const std::string& label, const std::string& url, const std::string& cmd,
                    Json args = Json::object()) {
    Json reply = answer(label, url, cmd, std::move(args));
    // If no answer came, `reply` is null, and indexing it here turns it into an object. The check
    // then fails, and `value` on the next line can still read it without throwing.
    EXPECT_EQ(reply["ok"], false) << reply.dump();
    return reply.value("error", "");
  }

  std::shared_ptr<FakeShell> shell_ = std::make_shared<FakeShell>();
  App app_{shell_};
  commands::CommandRegistry registry_;
  BridgeRouter router_{app_, registry_};
};

TEST_F(Router, OnlyOurOwnPagesReachTheCommands) {
  Json ok = answer("main", kOurPage, "echo", {{"a", 1}});
  EXPECT_EQ(ok, (Json{{"kind", "answer"}, {"id", 9}, {"ok", true}, {"value", {{"window", "main"}, {"args", {{"a", 1}}}}}}));
  // A fragment after the address doesn't stop the page from being one of ours.
  EXPECT_EQ(answer("tray", "quorvane://localhost/tray.html#x", "echo")["ok"], true);
  // The label is "main" for each of these, so the label alone doesn't give access: the address the
  // message came from must match too. Scheme, host and port all count, which is why a longer host
  // that starts with "localhost" and an added port are refused.
  for (const char* url : {"https://example.com/index.html", "about:blank", "http://localhost/index.html",
                          "quorvane://localhost.evil.com/index.html", "quorvane://other/index.html",
                          "quorvane://localhost:8080/index.html", "file:///index.html", ""}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(error("main", url, "echo"), "Command echo not allowed by ACL");
    EXPECT_EQ(error("main", url, "open_url", {{"url", "https://x"}}), "Command open_url not allowed by ACL");
  }
  // The refused `open_url` calls must also have had no effect, not merely an error answer.
  EXPECT_TRUE(shell_->opened_urls.empty());
}

TEST_F(Router, PageOperationsOnlyForMainAndTray) {
  EXPECT_EQ(answer("main", kOurPage, "app_version")["value"], "0.6.9");
  EXPECT_EQ(answer("tray", kOurPage, "app_version")["value"], "0.6.9");
  // Labels are compared whole and by letter case, so "mainx", "Main" and "traypanel" get no grant
  // from "main" or "tray". Some of these windows were never created in the shell; the router
  // judges by the label it is given.
  for (const char* label : {"huddle-1", "screen-marks-1", "mainx", "Main", "traypanel"}) {
    SCOPED_TRACE(label);
    EXPECT_EQ(error(label, kOurPage, "window_start_dragging"), "Command window_start_dragging not allowed by ACL");
    // The program's own commands are not limited by window.
    EXPECT_EQ(answer(label, kOurPage, "echo")["ok"], true);
  }
  // A window that has the grant gets a "not found" answer for an unknown name, which differs from
  // the "not allowed by ACL" answer.
  EXPECT_EQ(error("main", kOurPage, "no_such_command"), "Command no_such_command not found");
}

TEST_F(Router, OpenUrlWithinItsScopes) {
  struct Case {
    std::string url;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"https://example.com/a?b#c", true},
      {"http://example.com", true},
      {"mailto:someone@example.com", true},
      {"tel:+15551234", true},
      {"ms-settings:notifications", true},
      {"x-apple.systempreferences:com.apple.preference.notifications", true},
      {"HTTPS://example.com", false},
      {"file:///etc/passwd", false},
      {"ftp://example.com", false},
      {"javascript:alert(1)", false},
      {"https:/", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Json reply = answer("main", kOurPage, "open_url", {{"url", c.url}});
    if (c.opens) {
      EXPECT_EQ(reply["ok"], true) << reply.dump();
    } else {
      EXPECT_EQ(reply["error"], "Not allowed to open url " + c.url);
    }
  }
  // The address alone would be allowed. Naming a program to open it with is what gets the call
  // refused, and the error text names only the address.
  EXPECT_EQ(error("main", kOurPage, "open_url", {{"url", "https://example.com"}, {"with", "firefox"}}),
            "Not allowed to open url https://example.com");
  // The list is compared whole and in order, so it also shows that no refused address, nor the
  // call that named a program, reached the shell.
  EXPECT_EQ(shell_->opened_urls, (std::vector<std::string>{"https://example.com/a?b#c", "http://example.com",
                                                            "mailto:someone@example.com", "tel:+15551234",
                                                            "ms-settings:notifications",
                                                            "x-apple.systempreferences:com.apple.preference.notifications"}));
}

TEST_F(Router, RelaysEventsBetweenPagesByLabel) {
  // The action has its own "kind" and "id", like a bridge message. It must travel as plain
  // payload, without those keys being taken for the envelope's.
  Json action{{"kind", "approve"}, {"id", "a1"}};
  EXPECT_EQ(answer("tray", kOurPage, "emit_to", {{"target", "main"}, {"event", "tray:action"}, {"payload", action}})["ok"],
            true);
  ASSERT_EQ(shell_->emitted.size(), 1u);
  EXPECT_EQ(shell_->emitted[0].target, "main");
  EXPECT_EQ(shell_->emitted[0].event, "tray:action");
  EXPECT_EQ(shell_->emitted[0].payload, action);
  // To every page, and a payload left out travels as null.
  answer("main", kOurPage, "emit", {{"event", "hello"}});
  // `emit` has no target, and the shell receives "*" in its place.
  EXPECT_EQ(shell_->emitted.back().target, "*");
  EXPECT_EQ(shell_->emitted.back().payload, nullptr);
}

TEST_F(Router, FacilitiesOfThePages) {
  EXPECT_EQ(answer("main", kOurPage, "clipboard_write_text", {{"text", "copied"}})["ok"], true);
  EXPECT_EQ(shell_->clipboard, std::vector<std::string>{"copied"});
  EXPECT_EQ(answer("main", kOurPage, "notification_permission_granted")["value"], true);
  EXPECT_EQ(answer("main", kOurPage, "notification_request_permission")["value"], "granted");
  Json extra{{"target", {{"kind", "message"}, {"roomId", "r1"}}}};
  // `extra` is carried along untouched, so the page can later find the room a notification belongs
  // to.
  answer("main", kOurPage, "notification_send", {{"title", "Ana"}, {"body", "hi"}, {"sound", "Default"}, {"extra", extra}});
  ASSERT_EQ(shell_->notifications.size(), 1u);
  EXPECT_EQ(shell_->notifications[0].title, "Ana");
  EXPECT_EQ(shell_->notifications[0].sound, "Default");
  EXPECT_EQ(shell_->notifications[0].extra, extra);
  // A missing title is reported with the same fixed text as a missing argument of the program's
  // own commands.
  EXPECT_EQ(error("main", kOurPage, "notification_send", {{"body", "no title"}}),
            "invalid args `title` for command `notification_send`: command notification_send missing required key "
            "title");

  shell_->picked_folder = "/home/ana/project";
  Json picked = answer("main", kOurPage, "dialog_open",
                       {{"directory", true}, {"multiple", false}, {"title", "Choose the agent's folder"}});
  EXPECT_EQ(picked["value"], "/home/ana/project");
  // The dialog's title reaches the shell as part of the recorded call.
  EXPECT_EQ(shell_->calls.back(), "pick_folder Choose the agent's folder");
  // With no folder picked, as when the user closes the dialog, the call still succeeds and its
  // value is null. Asking for a file instead of a folder is an error.
  shell_->picked_folder.reset();
  EXPECT_EQ(answer("main", kOurPage, "dialog_open", {{"directory", true}})["value"], nullptr);
  EXPECT_EQ(answer("main", kOurPage, "dialog_open", {{"directory", false}})["ok"], false);

  EXPECT_EQ(answer("main", kOurPage, "window_set_badge_count", {{"count", 4}})["ok"], true);
  EXPECT_EQ(shell_->windows["main"].badge, 4);
  // A null count removes the badge, which the shell shows as no value rather than as 0.
  answer("main", kOurPage, "window_set_badge_count", {{"count", nullptr}});
  EXPECT_EQ(shell_->windows["main"].badge, std::nullopt);

  // The main window zooms a huddle window's page; the grant is checked on the caller.
  EXPECT_EQ(answer("main", kOurPage, "webview_set_zoom", {{"label", "huddle-1"}, {"factor", 1.25}})["ok"], true);
  EXPECT_EQ(shell_->windows["huddle-1"].zoom, 1.25);
  Json list = answer("main", kOurPage, "webview_list")["value"];
  // The list is sorted by label: huddle-1 was created last and comes first.
  EXPECT_EQ(list, (Json::array({{{"label", "huddle-1"}}, {{"label", "main"}}, {{"label", "tray"}}})));
}

TEST_F(Router, RawBodiesArriveDecodedWithLowerCaseHeaders) {
  Json reply = post("main", kOurPage,
                    Json{{"kind", "invoke"}, {"id", 3}, {"cmd", "raw"}, {"raw", "AAEC/w=="},
                         {"headers", {{"X-Engine", "whisper"}, {"x-language", "en"}}}})
                   .back();
  // "AAEC/w==" decodes to the bytes 00 01 02 ff. The expected string gives its length, 4, because
  // it begins with a NUL and a plain literal would be read as empty. Zero bytes have to survive
  // the way to the command.
  EXPECT_EQ(reply["value"]["bytes"], std::string("\x00\x01\x02\xff", 4));
  // Header names are lowered on the way in, so a command can look them up by one spelling.
  EXPECT_EQ(reply["value"]["headers"], (Json{{"x-engine", "whisper"}, {"x-language", "en"}}));
  Json bad = post("main", kOurPage, Json{{"kind", "invoke"}, {"id", 4}, {"cmd", "raw"}, {"raw", "not base64!"}}).back();
  EXPECT_EQ(bad["error"], "The request body isn't valid base64.");
  // A key-reading command given a raw body fails with the fixed text.
  Json keyed = post("main", kOurPage, Json{{"kind", "invoke"}, {"id", 5}, {"cmd", "progress"}, {"raw", ""}}).back();
  // The raw body was an empty string. Its presence, not its size, makes the call a bytes call, so
  // the error is about the payload and not about a missing key.
  EXPECT_EQ(keyed["error"],
            "invalid args `onProgress` for command `progress`: command progress expected a value for key onProgress "
            "but the IPC call used a bytes payload");
}

TEST_F(Router, ChannelMessagesGoToTheCallingPageBeforeTheAnswer) {
  auto received = post("main", kOurPage,
                       Json{{"kind", "invoke"}, {"id", 1}, {"cmd", "progress"}, {"args", {{"onProgress", {{"$qvChannel", 12}}}}}});
  // `progress` sends its message while it runs, so that message comes before the answer. The
  // number 12 given under "$qvChannel" comes back as "channel", which tells the page which of its
  // callbacks is meant.
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], (Json{{"kind", "channel"}, {"channel", 12}, {"message", {{"done", 3}}}}));
  EXPECT_EQ(received[1]["kind"], "answer");
}

TEST_F(Router, MessagesThatAreNotCallsAreDropped) {
  // These texts cover empty input, text that isn't JSON, JSON that isn't an object, another kind
  // of message, a missing command and fields of the wrong type. Each must be dropped quietly: no
  // answer and no exception out of `handle`.
  for (const std::string text : {"", "not json", "[]", R"({"kind":"answer","id":1})", R"({"kind":"invoke"})",
                                 R"({"kind":5,"cmd":"echo","id":1})", R"({"kind":"invoke","cmd":7,"id":1})"}) {
    std::vector<Json> received;
    router_.handle("main", kOurPage, text, [&](const Json& m) { received.push_back(m); });
    EXPECT_TRUE(received.empty()) << text;
  }
  // A call without an id is run but not answered.
  std::vector<Json> received;
  router_.handle("main", kOurPage, R"({"kind":"invoke","cmd":"open_url","args":{"url":"https://a.example"}})",
                 [&](const Json& m) { received.push_back(m); });
  EXPECT_TRUE(received.empty());
  // Without an id there is nothing to address an answer to, but the address was opened, so the
  // command did run.
  EXPECT_EQ(shell_->opened_urls, std::vector<std::string>{"https://a.example"});
}

// The program's windows never leave the asset origin; web and mail addresses open outside.
TEST(Navigation, TheProgramsWindowsStayOnOurOrigin) {
  struct Case {
    const char* label;
    const char* url;
    Navigation rule;
  };
  // The rule differs from the scopes of `open_url`: "tel:" is refused as a navigation though a
  // page may open it through the command. Main and tray can't even go to about:blank, while labels
  // outside those two, "huddle-1" and "mainx", are allowed through.
  const Case cases[] = {
      {"main", "quorvane://localhost/index.html", Navigation::Allow},
      {"main", "quorvane://localhost/index.html#x", Navigation::Allow},
      {"tray", "quorvane://localhost/tray.html", Navigation::Allow},
      {"main", "https://example.com/", Navigation::OpenOutside},
      {"main", "http://127.0.0.1:8080/elsewhere.html", Navigation::OpenOutside},
      {"tray", "mailto:someone@example.com", Navigation::OpenOutside},
      {"main", "quorvane://evil/index.html", Navigation::Refuse},
      {"main", "quorvane://localhost.evil/", Navigation::Refuse},
      {"main", "file:///etc/passwd", Navigation::Refuse},
      {"main", "javascript:alert(1)", Navigation::Refuse},
      {"main", "data:text/html,<p>x", Navigation::Refuse},
      {"main", "about:blank", Navigation::Refuse},
      {"tray", "tel:+123", Navigation::Refuse},
      {"huddle-1", "about:blank", Navigation::Allow},
      {"mainx", "https://example.com/", Navigation::Allow},
  };
  for (const auto& c : cases) EXPECT_EQ(navigation_rule(c.label, c.url), c.rule) << c.label << " " << c.url;
}

// A frame of our page that starts loading a page it chose itself is told to the page at once; a
// frame our page points somewhere, and every other request, are not.
TEST(Navigation, AFrameLeavingForAPageOfItsOwnIsTold) {
  struct Case {
    const char* what;
    // The values are, in order, whether the request loads a page into a frame, the origin that
    // started it, and the address asked for. A sandboxed frame has no usable origin, shown here as
    // an empty string.
    PageRequest request;
    bool told;
  };
  const std::string app = "https://apps.example/launch-1/index.html";
  const Case cases[] = {
      {"the app's first page, given by our page", {true, "quorvane://localhost", app}, false},
      {"our page with a trailing slash", {true, "quorvane://localhost/", app}, false},
      {"a link or script in the sandboxed frame", {true, "", "https://elsewhere.example/"}, true},
      {"the frame reloading itself", {true, "", app}, true},
      {"a page of the app's own server", {true, "https://apps.example", "https://apps.example/other.html"}, true},
      {"a look-alike of our origin", {true, "quorvane://localhost.evil", "https://elsewhere.example/"}, true},
      {"another scheme's localhost", {true, "http://localhost", "https://elsewhere.example/"}, true},
      {"a script the app loads", {false, "", "https://apps.example/app.js"}, false},
      {"our page's own document", {false, "quorvane://localhost", "quorvane://localhost/index.html"}, false},
  };
  for (const auto& c : cases) {
    const auto told = frame_navigation(c.request);
    EXPECT_EQ(told.has_value(), c.told) << c.what;
    if (told) {
      // What the page is told holds the new address and nothing else.
      EXPECT_EQ(*told, (Json{{"url", c.request.url}})) << c.what;
    }
  }
}

}  // namespace
}  // namespace qv::window
