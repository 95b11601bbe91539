// The command dispatcher: argument decoders with their fixed texts, name matching, this host's own
// answers, and async calls.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "keep_awake/keep_awake_state.h"
#include "app/app_icon_family.h"
#include "app/commands.h"
#include "platform/host_name.h"
#include "tray/tray_state.h"
#include "updates/pending.h"
#include "window/app.h"
#include "window/fake_shell.h"
#include "wsl_computer/holds.h"

namespace qv::commands {
namespace {

using window::App;
using window::FakeShell;

// ---- decoders ------------------------------------------------------------------------------

// One decoder under test: decodes "key" of command "cmd" and answers the value as JSON.
using Decoder = std::function<Json(const Payload&)>;

// Makes a test decoder for one type, so that decoders of different types fit in one table. The key
// is fixed as "key" and the command as "cmd", which is why those words appear in each expected
// error.
template <class T>
Decoder decoder() {
  return [](const Payload& payload) -> Json {
    if constexpr (std::is_same_v<T, std::optional<std::string>> || std::is_same_v<T, std::optional<std::int64_t>> ||
                  std::is_same_v<T, std::optional<bool>> || std::is_same_v<T, std::optional<Json>>) {
      auto value = decode<T>(payload, "key", "cmd");
      return value ? Json(*value) : Json("<none>");
    } else {
      return Json(decode<T>(payload, "key", "cmd"));
    }
  };
}

struct DecodeCase {
  const char* type;
  Decoder decode;
  // This is the whole arguments object and not just the value, so a case can leave the key out
  // altogether.
  Json args;             // the call's arguments
  Json value;            // the decoded value, when `error` is empty
  std::string error;     // the cause after "invalid args `key` for command `cmd`: "
};

// The message reads oddly because the command is called "cmd" and the key "key": "command cmd
// missing required key key".
std::string missing() { return "command cmd missing required key key"; }

TEST(Decoders, EveryTypeAbsentNullWrongAndValid) {
  const Json absent = Json::object();
  const Json null = Json{{"key", nullptr}};
  auto with = [](Json value) { return Json{{"key", std::move(value)}}; };
  // Absent, null and wrong values are separate cases because the types treat them differently.
  // "invalid type" means the wrong kind of JSON value, "invalid value" an integer out of range:
  // for u32, 1.5 and even 3.0 are the wrong type, while -1 and 4294967296 are out of range. For
  // i64, 9223372036854775808 is one above the largest value. Float types take integers as well.
  const std::vector<DecodeCase> cases = {
      // string: a JSON string only
      {"string", decoder<std::string>(), absent, {}, missing()},
      {"string", decoder<std::string>(), null, {}, "invalid type: null, expected a string"},
      {"string", decoder<std::string>(), with(5), {}, "invalid type: integer `5`, expected a string"},
      {"string", decoder<std::string>(), with(true), {}, "invalid type: boolean `true`, expected a string"},
      {"string", decoder<std::string>(), with("x"), "x", ""},
      {"string", decoder<std::string>(), with(""), "", ""},
      // boolean
      {"boolean", decoder<bool>(), absent, {}, missing()},
      {"boolean", decoder<bool>(), null, {}, "invalid type: null, expected a boolean"},
      {"boolean", decoder<bool>(), with("true"), {}, "invalid type: string \"true\", expected a boolean"},
      {"boolean", decoder<bool>(), with(1), {}, "invalid type: integer `1`, expected a boolean"},
      {"boolean", decoder<bool>(), with(false), false, ""},
      // number: any JSON number as a 64-bit float
      {"number", decoder<double>(), absent, {}, missing()},
      {"number", decoder<double>(), null, {}, "invalid type: null, expected f64"},
      {"number", decoder<double>(), with("1"), {}, "invalid type: string \"1\", expected f64"},
      {"number", decoder<double>(), with(-3), -3.0, ""},
      {"number", decoder<double>(), with(2.5), 2.5, ""},
      // single: any JSON number as a 32-bit float
      {"single", decoder<float>(), absent, {}, missing()},
      {"single", decoder<float>(), null, {}, "invalid type: null, expected f32"},
      {"single", decoder<float>(), with(Json::array()), {}, "invalid type: sequence, expected f32"},
      {"single", decoder<float>(), with(0.5), 0.5f, ""},
      {"single", decoder<float>(), with(1), 1.0f, ""},
      // unsigned: a JSON integer 0..4294967295
      {"unsigned", decoder<std::uint32_t>(), absent, {}, missing()},
      {"unsigned", decoder<std::uint32_t>(), null, {}, "invalid type: null, expected u32"},
      {"unsigned", decoder<std::uint32_t>(), with(-1), {}, "invalid value: integer `-1`, expected u32"},
      {"unsigned", decoder<std::uint32_t>(), with(1.5), {}, "invalid type: floating point `1.5`, expected u32"},
      {"unsigned", decoder<std::uint32_t>(), with(3.0), {}, "invalid type: floating point `3.0`, expected u32"},
      {"unsigned", decoder<std::uint32_t>(), with(4294967296ULL), {},
       "invalid value: integer `4294967296`, expected u32"},
      {"unsigned", decoder<std::uint32_t>(), with(4294967295ULL), 4294967295ULL, ""},
      {"unsigned", decoder<std::uint32_t>(), with(0), 0, ""},
      // optional string: absent and null are none
      {"optional string", decoder<std::optional<std::string>>(), absent, "<none>", ""},
      {"optional string", decoder<std::optional<std::string>>(), null, "<none>", ""},
      {"optional string", decoder<std::optional<std::string>>(), with(1), {},
       "invalid type: integer `1`, expected a string"},
      {"optional string", decoder<std::optional<std::string>>(), with("a"), "a", ""},
      // optional integer: within the signed 64-bit range, no fractions
      {"optional integer", decoder<std::optional<std::int64_t>>(), absent, "<none>", ""},
      {"optional integer", decoder<std::optional<std::int64_t>>(), null, "<none>", ""},
      {"optional integer", decoder<std::optional<std::int64_t>>(), with(1.5), {},
       "invalid type: floating point `1.5`, expected i64"},
      {"optional integer", decoder<std::optional<std::int64_t>>(), with(9223372036854775808ULL), {},
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"optional integer", decoder<std::optional<std::int64_t>>(), with(-42), -42, ""},
      {"optional integer", decoder<std::optional<std::int64_t>>(), with(1767225600000LL), 1767225600000LL, ""},
      // optional boolean
      {"optional boolean", decoder<std::optional<bool>>(), absent, "<none>", ""},
      {"optional boolean", decoder<std::optional<bool>>(), null, "<none>", ""},
      {"optional boolean", decoder<std::optional<bool>>(), with("no"), {},
       "invalid type: string \"no\", expected a boolean"},
      {"optional boolean", decoder<std::optional<bool>>(), with(true), true, ""},
      // any value: null is taken as null, absent is an error
      {"any value", decoder<Json>(), absent, {}, missing()},
      {"any value", decoder<Json>(), null, nullptr, ""},
      {"any value", decoder<Json>(), with(Json{{"a", 1}}), Json{{"a", 1}}, ""},
      // optional value
      {"optional value", decoder<std::optional<Json>>(), absent, "<none>", ""},
      {"optional value", decoder<std::optional<Json>>(), null, "<none>", ""},
      {"optional value", decoder<std::optional<Json>>(), with(Json::array({1, 2})), Json::array({1, 2}), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " with " + c.args.dump());
    // An empty `error` marks a case that must decode. An empty string as the decoded value is
    // still a valid case, so `value` can't serve as the marker.
    if (c.error.empty()) {
      EXPECT_EQ(c.decode(Payload(c.args)), c.value);
    } else {
      try {
        c.decode(Payload(c.args));
        // Reached only when the decoder didn't throw. ADD_FAILURE records the failure without
        // leaving the loop, so the remaining cases still run.
        ADD_FAILURE() << "decoded without an error";
      } catch (const ArgumentError& e) {
        EXPECT_EQ(std::string(e.what()), "invalid args `key` for command `cmd`: " + c.error);
      }
    }
  }
}

TEST(Decoders, RawBodyCannotCarryKeys) {
  const Payload raw = RawBody{"bytes", {}};
  const std::string expected =
      "invalid args `key` for command `cmd`: command cmd expected a value for key key but the IPC call used a bytes "
      "payload";
  // The optional types are here on purpose: a raw body is not the same as an absent key, so they
  // must throw too instead of answering none.
  for (const Decoder& decode : {decoder<std::string>(), decoder<bool>(), decoder<std::optional<std::string>>(),
                                decoder<std::optional<Json>>()}) {
    try {
      decode(raw);
      ADD_FAILURE() << "decoded a raw body";
    } catch (const ArgumentError& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
  }
}

// A small record type of the test's own, to show that `decode` takes types beyond the built-in
// ones.
struct Point {
  int x = 0;
};
// The JSON library finds this function by the namespace of `Point`, so the two must stay in the
// same namespace.
void from_json(const Json& json, Point& point) {
  // Throws an ordinary exception that knows nothing of commands. `decode` has to catch it and put
  // the command and the key in front of its text, as the test below checks.
  if (!json.is_object() || !json.contains("x")) throw std::invalid_argument("missing field `x`");
  point.x = json.at("x").get<int>();
}

TEST(Decoders, RecordTypesUseTheirOwnReader) {
  EXPECT_EQ(decode<Point>(Payload(Json{{"key", {{"x", 4}}}}), "key", "cmd").x, 4);
  try {
    decode<Point>(Payload(Json{{"key", {{"y", 4}}}}), "key", "cmd");
    ADD_FAILURE();
  } catch (const ArgumentError& e) {
    EXPECT_EQ(std::string(e.what()), "invalid args `key` for command `cmd`: missing field `x`");
  }
  // A null reaches the reader, which refuses it as not being an object. An absent key fails as
  // well. Both must come out as ArgumentError and not as the reader's own exception type.
  EXPECT_THROW(decode<Point>(Payload(Json{{"key", nullptr}}), "key", "cmd"), ArgumentError);
  EXPECT_THROW(decode<Point>(Payload(Json::object()), "key", "cmd"), ArgumentError);
}

// ---- the dispatcher over the real table ----------------------------------------------------------

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(config_home_.isValid());
    // The variable points at a temporary folder before the app and the commands are set up, so
    // settings read or written under the configuration folder don't touch the user's own.
    qputenv("XDG_CONFIG_HOME", config_home_.path().toUtf8());
    shell_ = std::make_shared<FakeShell>();
    app_ = std::make_unique<App>(shell_);
    // The app keeps these states by type, and the real commands registered below can look them up
    // there. A new set for each test keeps one test's state out of the next.
    app_->manage(std::make_shared<tray::TrayState>());
    app_->manage(std::make_shared<updates::Pending>());
    app_->manage(std::make_shared<keep_awake::KeepAwake>());
    app_->manage(std::make_shared<wsl::Holds>());
    register_all_commands(registry_);
    // The icon index belongs to the process and not to the app, so a new App doesn't reset it.
    // Without this line a test could start with the index an earlier one left behind.
    app_icon::current_app_icon().store(0);
  }

  // Calls a command as a page in "main" would and waits for its one answer.
  Reply call(const std::string& name, Json args = Json::object()) {
    // The answer to an async command can arrive on another thread, so the list of replies is
    // guarded. A list, not a single value, lets the check below notice a second answer.
    std::mutex mutex;
    std::condition_variable answered;
    std::vector<Reply> replies;
    invoke(*app_, registry_,
           Call{name, "main", Payload(std::move(args)),
                [&](Reply reply) {
                  std::lock_guard lock(mutex);
                  replies.push_back(std::move(reply));
                  answered.notify_all();
                },
                {}});
    std::unique_lock lock(mutex);
    // A sync command has already answered by now. The condition is tested before sleeping, so that
    // early answer isn't missed. The limit keeps a command that never answers from hanging the
    // test run.
    answered.wait_for(lock, std::chrono::seconds(60), [&] { return !replies.empty(); });
    // The lock has to go before the next wait: a callback still to come needs this mutex, and the
    // wait for its task would then never end. Waiting for the tasks also keeps a late callback
    // from touching these locals after the function has returned.
    lock.unlock();
    wait_for_async_tasks();
    EXPECT_EQ(replies.size(), 1u) << name << " must be answered exactly once";
    // With no answer at all the caller still gets an error reply to inspect, so `front` isn't
    // called on an empty list.
    return replies.empty() ? Reply(Error{"<no answer>"}) : replies.front();
  }

  // Lets a test skip the checks of a command that isn't in the table.
  bool has(const char* name) const { return registry_.find(name) != nullptr; }

  QTemporaryDir config_home_;
  std::shared_ptr<FakeShell> shell_;
  std::unique_ptr<App> app_;
  CommandRegistry registry_;
};

TEST_F(Dispatch, UnknownAndNearMissNamesAreNotFound) {
  // Names are matched whole: one letter more or less, another letter case, a trailing space and an
  // empty name all miss. The error repeats the name exactly as it was sent.
  for (std::string name : {"app_iconx", "App_icon", "app_ico", "play_sound ", "", "running_bundled2",
                           "LOCAL_HOSTNAME", "a_name_much_longer_than_any_command"}) {
    SCOPED_TRACE(name);
    Reply reply = call(name);
    ASSERT_TRUE(reply.is_error());
    EXPECT_EQ(reply.error(), "Command " + name + " not found");
  }
}

TEST_F(Dispatch, FixedAnswersOfThisHost) {
  struct Case {
    const char* name;
    Json args;
    // Values are compared as JSON text, so a string answer includes its quotes: "\"signal\"" is
    // the string and "null" is a JSON null.
    std::string answer;  // the JSON text of the answer, or the error
    bool error = false;
  };
  // Arguments are decoded before the host's fixed answer is given. `dev_notify` without a title
  // therefore reports the missing key and not "only on macOS", while a missing sound is accepted.
  // `play_sound` answers false for a known and an unknown name alike, but still insists on a
  // volume.
  const std::vector<Case> cases = {
      {"play_sound", {{"name", "message"}, {"volume", 0.5}}, "false"},
      {"play_sound", {{"name", "not-a-sound"}, {"volume", 1}}, "false"},
      {"play_sound", {{"name", "message"}},
       "invalid args `volume` for command `play_sound`: command play_sound missing required key volume", true},
      {"dev_notify", {{"title", "t"}, {"body", "b"}, {"sound", "s"}}, "only on macOS", true},
      {"dev_notify", {{"title", "t"}, {"body", "b"}}, "only on macOS", true},
      {"dev_notify", {{"body", "b"}, {"sound", "s"}},
       "invalid args `title` for command `dev_notify`: command dev_notify missing required key title", true},
      {"dev_notify", {{"title", 1}, {"body", "b"}},
       "invalid args `title` for command `dev_notify`: invalid type: integer `1`, expected a string", true},
      {"window_controls_compact", {{"compact", true}}, "null"},
      {"window_controls_compact", Json::object(),
       "invalid args `compact` for command `window_controls_compact`: command window_controls_compact missing "
       "required key compact",
       true},
      {"running_bundled", Json::object(), "true"},
      {"screen_marks_displays", Json::object(), R"({"displays":[],"cursor":null})"},
      {"app_icon", Json::object(), "\"signal\""},
      {"local_hostname", Json::object(), Json(platform::host_name()).dump()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
    Reply reply = call(c.name, c.args);
    if (c.error) {
      ASSERT_TRUE(reply.is_error());
      EXPECT_EQ(reply.error(), c.answer);
    } else {
      ASSERT_TRUE(reply.is_value()) << reply.error();
      EXPECT_EQ(reply.value().dump(), c.answer);
    }
  }
  // Nothing in the whole table may have reached the shell, so these answers come without any
  // visible effect.
  EXPECT_TRUE(shell_->calls.empty()) << "window_controls_compact must change nothing";
}

TEST_F(Dispatch, AppIconNamesTheCurrentFamily) {
  // 0 to 3 name the four families. Index 4, the first one past them, and 255, the largest the byte
  // can hold, both fall back to "signal".
  const std::vector<std::pair<int, std::string>> cases = {
      {0, "signal"}, {1, "ink"}, {2, "paper"}, {3, "monogram"}, {4, "signal"}, {255, "signal"}};
  for (const auto& [index, name] : cases) {
    app_icon::current_app_icon().store(static_cast<std::uint8_t>(index));
    EXPECT_EQ(call("app_icon").value(), name) << index;
  }
}

TEST_F(Dispatch, NeighbourCommandEdgeCases) {
  // Each group runs only if its command is registered, so the test also passes with a table that
  // lacks some of them.
  if (has("screen_marks_show")) {
    EXPECT_TRUE(call("screen_marks_show", {{"id", -1}}).is_error());
    EXPECT_TRUE(call("screen_marks_show", {{"id", 1.5}}).is_error());
    // A well-formed id that matches no display is answered with false, whereas a negative or
    // fractional id is an argument error.
    EXPECT_EQ(call("screen_marks_show", {{"id", 3}}).value(), false);
  }
  if (has("keep_awake_once")) {
    Reply reply = call("keep_awake_once", Json::object());
    EXPECT_TRUE(reply.is_value()) << reply.error();
  }
  if (has("tray_set_state")) {
    Reply without = call("tray_set_state", Json::object());
    ASSERT_TRUE(without.is_error());
    EXPECT_EQ(without.error(),
              "invalid args `snapshot` for command `tray_set_state`: command tray_set_state missing required key "
              "snapshot");
    // A snapshot given as null is accepted, but leaving the key out is an error, as the check
    // before this one shows. A snapshot with only "signedIn" is enough as well.
    EXPECT_EQ(call("tray_set_state", {{"snapshot", nullptr}}).value(), nullptr);
    EXPECT_EQ(call("tray_set_state", {{"snapshot", {{"signedIn", false}}}}).value(), nullptr);
  }
}

// ---- modes and answers -------------------------------------------------------------------------

class Modes : public ::testing::Test {
 protected:
  // These tests use an empty registry and fill in their own small commands, so each handler's
  // timing and failure are under the test's control.
  std::shared_ptr<FakeShell> shell_ = std::make_shared<FakeShell>();
  App app_{shell_};
  CommandRegistry registry_;
};

TEST_F(Modes, TwoAsyncCallsRunAtOnceAndBothAreAnswered) {
  // Each call waits until the other has started too: both are answered only if they overlap.
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  registry_.add_async("meet", [&](Invocation& call) -> Reply {
    std::unique_lock lock(mutex);
    // The count is changed under the lock that the wait uses, so no wake-up is lost. The first
    // call sleeps until the second raises the count to 2; the second finds the condition already
    // true. If calls ran one after another, the first would give up after 30 seconds and answer
    // "alone".
    ++started;
    changed.notify_all();
    const bool met = changed.wait_for(lock, std::chrono::seconds(30), [&] { return started >= 2; });
    return Json(met ? call.arg<std::string>("who") : "alone");
  });
  std::vector<std::string> answers;
  auto resolve = [&](Reply reply) {
    std::lock_guard lock(mutex);
    answers.push_back(reply.value().get<std::string>());
  };
  invoke(app_, registry_, Call{"meet", "main", Json{{"who", "a"}}, resolve, {}});
  invoke(app_, registry_, Call{"meet", "main", Json{{"who", "b"}}, resolve, {}});
  wait_for_async_tasks();
  // Either call may finish first, so the answers are sorted before they are compared.
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers, (std::vector<std::string>{"a", "b"}));
}

// Sixteen slow commands wait in blocking work; a quick one is still answered while they wait.
TEST_F(Modes, SlowCommandsDoNotHoldBackQuickOnes) {
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  int slow_answers = 0;
  bool quick_answered = false;
  registry_.add_async("slow", [&](Invocation&) -> Reply {
    // The wait sits inside `run_blocking`, which is what should keep sixteen sleeping commands
    // from using up the threads that quick ones need.
    run_blocking([&] {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return release; });
    });
    return Json("slow");
  });
  registry_.add_async("quick", [&](Invocation&) -> Reply { return Json(run_blocking([] { return 1; })); });
  auto answered = [&](bool* flag, int* count) {
    // `flag` and `count` are captured by value because they are parameters of the outer lambda and
    // are gone once it returns. The rest may be captured by reference, since those variables live
    // until the test ends.
    return [&, flag, count](Reply) {
      std::lock_guard lock(mutex);
      if (flag) *flag = true;
      if (count) ++*count;
      changed.notify_all();
    };
  };
  // All the slow calls are started before the quick one, so the quick one has to get past sixteen
  // that are already waiting.
  for (int i = 0; i < 16; ++i) invoke(app_, registry_, Call{"slow", "main", Json::object(), answered(nullptr, &slow_answers), {}});
  invoke(app_, registry_, Call{"quick", "main", Json::object(), answered(&quick_answered, nullptr), {}});
  {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(20), [&] { return quick_answered; });
    EXPECT_TRUE(quick_answered) << "the quick command waited for the slow ones";
    // `release` is still false, so no slow command can have finished. This shows that the quick
    // answer came while all sixteen were waiting.
    EXPECT_EQ(slow_answers, 0);
    // This must run even if the quick command never answered, so the checks above are EXPECT and
    // not ASSERT. Leaving early would keep the slow commands waiting for good. The block ends
    // before the next wait, because the slow answers need the mutex.
    release = true;
    changed.notify_all();
  }
  wait_for_async_tasks();
  EXPECT_EQ(slow_answers, 16);
}

// At exit, commands in flight finish before their state goes: a command busy with blocking work
// is let finish, and a command asked for after that is refused without running.
TEST_F(Modes, ClosingWaitsForCommandsInFlightAndRefusesNewOnes) {
  // Atomics, because the handlers write these from worker threads while the test thread reads
  // them.
  std::atomic<bool> finished{false};
  std::atomic<bool> ran_late{false};
  std::atomic<bool> started{false};
  registry_.add_async("busy", [&](Invocation&) -> Reply {
    started = true;
    // Long enough that closing begins while the command is still busy. `finished` is set only
    // after this sleep, so it shows whether closing really waited.
    run_blocking([] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
    finished = true;
    return Json(nullptr);
  });
  registry_.add_async("late", [&](Invocation&) -> Reply {
    ran_late = true;
    return Json(nullptr);
  });
  invoke(app_, registry_, Call{"busy", "main", Json::object(), [](Reply) {}, {}});
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The loop above makes sure the command has started, otherwise closing might meet an idle
  // program and prove nothing. True means that everything in flight ended within the limit.
  EXPECT_TRUE(close_async_tasks(std::chrono::seconds(30)));
  EXPECT_TRUE(finished) << "closing returned while a command was still running";
  std::optional<Reply> late;
  invoke(app_, registry_, Call{"late", "main", Json::object(), [&](Reply reply) { late = reply; }, {}});
  // Closing isn't tied to this test's app, so commands are let in again here. Otherwise async
  // calls in later tests would be refused too.
  reopen_async_tasks();
  wait_for_async_tasks();
  // The refusal must come as an error answer, not as silence, so the page isn't left waiting.
  // ASSERT guards the read of `late` on the next line.
  ASSERT_TRUE(late && late->is_error());
  EXPECT_EQ(late->error(), "Quorvane is closing.");
  EXPECT_FALSE(ran_late);
}

TEST_F(Modes, SyncRunsOnTheCallingThreadAndAsyncOnAWorker) {
  std::thread::id sync_thread, async_thread, blocking_thread;
  registry_.add_sync("s", [&](Invocation&) -> Reply {
    sync_thread = std::this_thread::get_id();
    return Json(nullptr);
  });
  registry_.add_async("a", [&](Invocation&) -> Reply {
    async_thread = std::this_thread::get_id();
    // `run_blocking` hands the result of its function back to the caller, so the handler can note
    // the thread on which the blocking work ran.
    blocking_thread = run_blocking([] { return std::this_thread::get_id(); });
    return Json(nullptr);
  });
  int answers = 0;
  invoke(app_, registry_, Call{"s", "main", Json::object(), [&](Reply) { ++answers; }, {}});
  // The count is read before any async call is made, so it can only come from the sync one, which
  // has answered by the time `invoke` returns.
  EXPECT_EQ(answers, 1) << "a sync call is answered before dispatch returns";
  invoke(app_, registry_, Call{"a", "main", Json::object(), [&](Reply) { ++answers; }, {}});
  wait_for_async_tasks();
  EXPECT_EQ(answers, 2);
  EXPECT_EQ(sync_thread, std::this_thread::get_id());
  EXPECT_NE(async_thread, std::this_thread::get_id());
  // Blocking work gets a thread other than the handler's own, so three roles are kept apart: the
  // caller, the worker and the blocking thread.
  EXPECT_NE(blocking_thread, async_thread);
}

TEST_F(Modes, FailuresBecomeErrorSentencesAndNoneIsNeverAnswered) {
  registry_.add_sync("throws", [](Invocation&) -> Reply { throw CommandError("That didn't work."); });
  registry_.add_async("bad_arg", [](Invocation& call) -> Reply { return Json(call.arg<bool>("on")); });
  // `none` means that no answer will be sent, for a command after which nobody is there to receive
  // one.
  registry_.add_sync("restart", [](Invocation&) { return Reply::none(); });
  // The exception is thrown on the blocking thread. `run_blocking` has to carry it back to the
  // handler, from where it becomes an error answer like any other.
  registry_.add_async("blocking_throws", [](Invocation&) -> Reply {
    return Json(run_blocking([]() -> int { throw CommandError("The gateway didn't answer within a minute."); }));
  });
  std::vector<std::string> errors;
  std::mutex mutex;
  auto record = [&](Reply reply) {
    std::lock_guard lock(mutex);
    errors.push_back(reply.is_error() ? reply.error() : reply.value().dump());
  };
  invoke(app_, registry_, Call{"throws", "main", Json::object(), record, {}});
  invoke(app_, registry_, Call{"restart", "main", Json::object(), record, {}});
  invoke(app_, registry_, Call{"bad_arg", "main", Json{{"on", "yes"}}, record, {}});
  // Waiting here puts the answer of `bad_arg` in the list before `blocking_throws` begins. Without
  // it the two async answers could arrive in either order and the comparison below would be
  // unstable.
  wait_for_async_tasks();
  invoke(app_, registry_, Call{"blocking_throws", "main", Json::object(), record, {}});
  wait_for_async_tasks();
  // Four calls, three answers: `restart` leaves no trace. A CommandError's text is passed on as it
  // is, while an argument error gets the fixed "invalid args" opening.
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "That didn't work.",
                        "invalid args `on` for command `bad_arg`: invalid type: string \"yes\", expected a boolean",
                        "The gateway didn't answer within a minute."}));
}

TEST_F(Modes, ChannelsAndRawBodiesReachTheHandler) {
  // Keeps what a command sends, standing in for the page's end of a channel.
  struct Recorder : Channel {
    std::vector<Json> sent;
    void send(const Json& message) override { sent.push_back(message); }
  };
  auto recorder = std::make_shared<Recorder>();
  std::uint64_t opened = 0;
  registry_.add_sync("progress", [](Invocation& call) -> Reply {
    auto channel = call.channel("onProgress");
    channel->send(Json{{"done", 1}});
    return Json(nullptr);
  });
  registry_.add_sync("transcribe", [](Invocation& call) -> Reply {
    const RawBody* body = call.raw();
    if (!body) return Error{"Send the recording as raw bytes."};
    return Json{{"bytes", body->bytes}, {"engine", body->header("x-engine").value_or("?")}};
  });
  // The router's part is played by this function: the dispatcher calls it with the number found in
  // the argument and passes the returned channel to the command.
  auto open = [&](std::uint64_t id) -> std::shared_ptr<Channel> {
    opened = id;
    return recorder;
  };
  std::vector<Reply> replies;
  auto keep = [&](Reply reply) { replies.push_back(reply); };
  invoke(app_, registry_, Call{"progress", "main", Json{{"onProgress", {{"$qvChannel", 7}}}}, keep, open});
  // A bare number isn't taken for a channel; it has to be wrapped in an object under "$qvChannel".
  // The call fails before the handler can send, so the recorder below holds just the one message
  // from the first call.
  invoke(app_, registry_, Call{"progress", "main", Json{{"onProgress", 7}}, keep, open});
  invoke(app_, registry_, Call{"transcribe", "main", RawBody{"RIFF", {{"x-engine", "whisper"}}}, keep, open});
  invoke(app_, registry_, Call{"transcribe", "main", Json::object(), keep, open});
  // All four commands are sync, so the replies are complete here, in call order, and need no lock.
  // ASSERT protects the indexing that follows.
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(opened, 7u);
  EXPECT_EQ(recorder->sent, (std::vector<Json>{Json{{"done", 1}}}));
  EXPECT_EQ(replies[1].error(),
            "invalid args `onProgress` for command `progress`: invalid type: integer `7`, expected a channel");
  EXPECT_EQ(replies[2].value(), (Json{{"bytes", "RIFF"}, {"engine", "whisper"}}));
  EXPECT_EQ(replies[3].error(), "Send the recording as raw bytes.");
}

TEST(AppState, RegistryKeepsOneValuePerTypeInOrder) {
  App app(std::make_shared<FakeShell>());
  // Asking for a type that hasn't been registered gives a null pointer and not a new object.
  EXPECT_EQ(app.state<tray::TrayState>(), nullptr);
  auto tray = std::make_shared<tray::TrayState>();
  EXPECT_TRUE(app.manage(tray));
  EXPECT_TRUE(app.manage(std::make_shared<updates::Pending>()));
  // A second value of the same type is refused. The first stays in place, as the pointer
  // comparison on the next line shows, so pointers handed out earlier keep naming the current
  // state.
  EXPECT_FALSE(app.manage(std::make_shared<tray::TrayState>()));
  EXPECT_EQ(app.state<tray::TrayState>(), tray);
  // The order is that of registration, and the refused value adds no entry.
  EXPECT_EQ(app.managed_order(),
            (std::vector<std::type_index>{typeid(tray::TrayState), typeid(updates::Pending)}));
}

}  // namespace
}  // namespace qv::commands
