// The pages' shell commands: the registry each module adds its commands to, what a command's
// handler is given (`Invocation`), the argument decoders with their fixed error texts, and the
// dispatcher that the page bridge hands every call to.
//
// A module registers its commands in one function, `register_<module>_commands(CommandRegistry&)`,
// called from `register_all_commands` (commands_table.cpp):
//
//   void register_gateway_commands(commands::CommandRegistry& registry) {
//     registry.add_async("gateway_connect", [](commands::Invocation& call) -> commands::Reply {
//       auto server = call.arg<std::string>("server");   // throws the argument error
//       auto token = call.arg<std::string>("token");
//       auto status = commands::run_blocking([&] { return connect(server, token); });
//       if (!status) return Error{status.error()};       // the page's call fails with the sentence
//       return *status;                                  // Json
//     });
//   }
//
// Sync handlers run on the event-loop thread, one at a time, in call order, and may touch windows.
// Async handlers run on the worker pool (several at once) and hand blocking work (child programs,
// downloads, speech) to the blocking pool with `run_blocking`. Every call is answered exactly once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "app/result.h"

namespace qv::window {
class App;
}

namespace qv::commands {

// A raw request body as the page sent it, with its headers (names lower-cased).
struct RawBody {
  std::string bytes;
  std::map<std::string, std::string> headers;

  std::optional<std::string> header(const std::string& lower_case_name) const {
    auto it = headers.find(lower_case_name);
    if (it == headers.end()) return std::nullopt;
    return it->second;
  }
};

// A call's arguments: a JSON object, or a raw body with its headers.
using Payload = std::variant<Json, RawBody>;

// A progress channel that the page created and passed as an argument. Messages reach the page in
// the order sent; after the page is gone they are dropped. Safe from any thread.
class Channel {
 public:
  virtual ~Channel() = default;
  virtual void send(const Json& message) = 0;
};

// An argument that cannot be decoded. what() is the whole text the page gets:
// "invalid args `<key>` for command `<command>`: <cause>".
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A body's failure sentence, thrown from deep inside a handler; the call fails with what().
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string argument_error(std::string_view key, std::string_view command, std::string_view cause);

namespace detail {
// The value under `key`, or none when the key is absent; throws for a raw body.
const Json* find_argument(const Payload& payload, std::string_view key, std::string_view command);
[[noreturn]] void fail_missing(std::string_view key, std::string_view command);
[[noreturn]] void fail_mismatch(std::string_view key, std::string_view command, const Json& value,
                                std::string_view expected);
// The JSON reader's description of a value's type, e.g. "integer `5`", "string \"x\"", "null".
std::string describe(const Json& value);
}  // namespace detail

// Decodes the argument `key` of `command` as T, with the dispatcher's fixed error texts. T is one of
// the argument types of the command table:
//   std::string                 string: a JSON string only
//   bool                        boolean
//   double                      number: any JSON number
//   float                       single: any JSON number, as a 32-bit float
//   std::uint32_t               unsigned: a JSON integer 0..4294967295
//   std::optional<std::string>  optional string (absent or null: none)
//   std::optional<std::int64_t> optional integer, within the signed 64-bit range
//   std::optional<bool>         optional boolean
//   Json                        any value (null taken as null; absent is an error)
//   std::optional<Json>         optional value (absent or null: none)
//   any other type              decoded with its nlohmann `from_json` (e.g. keep-awake Settings);
//                               null and absent are errors, and a throw inside from_json becomes the cause
template <class T>
T decode(const Payload& payload, std::string_view key, std::string_view command);

template <>
std::string decode<std::string>(const Payload&, std::string_view, std::string_view);
template <>
bool decode<bool>(const Payload&, std::string_view, std::string_view);
template <>
double decode<double>(const Payload&, std::string_view, std::string_view);
template <>
float decode<float>(const Payload&, std::string_view, std::string_view);
template <>
std::uint32_t decode<std::uint32_t>(const Payload&, std::string_view, std::string_view);
template <>
std::optional<std::string> decode<std::optional<std::string>>(const Payload&, std::string_view, std::string_view);
template <>
std::optional<std::int64_t> decode<std::optional<std::int64_t>>(const Payload&, std::string_view,
                                                                std::string_view);
template <>
std::optional<bool> decode<std::optional<bool>>(const Payload&, std::string_view, std::string_view);
template <>
Json decode<Json>(const Payload&, std::string_view, std::string_view);
template <>
std::optional<Json> decode<std::optional<Json>>(const Payload&, std::string_view, std::string_view);

// Any other type: its nlohmann from_json.
template <class T>
T decode(const Payload& payload, std::string_view key, std::string_view command) {
  const Json* value = detail::find_argument(payload, key, command);
  if (!value) detail::fail_missing(key, command);
  if (value->is_null()) detail::fail_mismatch(key, command, *value, "a value");
  try {
    return value->template get<T>();
  } catch (const std::exception& e) {
    throw ArgumentError(argument_error(key, command, e.what()));
  }
}

// A call's answer: a JSON value, an error sentence, or (for a command that ends the program) none.
class Reply {
 public:
  Reply(Json value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
  Reply(Error error) : value_(std::move(error)) {}  // NOLINT: implicit on purpose
  Reply(Result<Json> result)                       // NOLINT: implicit on purpose
      : value_(result.ok() ? Value(std::move(result).value()) : Value(Error{result.error()})) {}
  Reply(Result<> result)  // NOLINT: success answers null
      : value_(result.ok() ? Value(Json(nullptr)) : Value(Error{result.error()})) {}
  static Reply none() { return Reply(NoAnswer{}); }

  bool is_value() const { return std::holds_alternative<Json>(value_); }
  bool is_error() const { return std::holds_alternative<Error>(value_); }
  bool is_none() const { return std::holds_alternative<NoAnswer>(value_); }
  const Json& value() const { return std::get<Json>(value_); }
  const std::string& error() const { return std::get<Error>(value_).message; }

 private:
  struct NoAnswer {};
  using Value = std::variant<Json, Error, NoAnswer>;
  explicit Reply(NoAnswer none) : value_(none) {}
  Value value_;
};

// One call as a handler sees it.
struct Invocation {
  window::App& app;
  std::string command;
  std::string window;  // label of the calling window
  Payload payload;
  // Opens the progress channel with the page's channel id (bound to the calling page).
  std::function<std::shared_ptr<Channel>(std::uint64_t id)> open_channel;

  template <class T>
  T arg(std::string_view key) const {
    return decode<T>(payload, key, command);
  }
  // The progress channel passed under `key` (argument errors as for every type).
  std::shared_ptr<Channel> channel(std::string_view key) const;
  // The raw body, or null when the call carried JSON arguments.
  const RawBody* raw() const { return std::get_if<RawBody>(&payload); }
};

using Handler = std::function<Reply(Invocation& call)>;

enum class Mode { Sync, Async };

class CommandRegistry {
 public:
  struct Entry {
    Mode mode;
    Handler handler;
  };

  // Adding a name twice replaces the earlier entry.
  void add_sync(std::string name, Handler handler) { entries_[std::move(name)] = {Mode::Sync, std::move(handler)}; }
  void add_async(std::string name, Handler handler) {
    entries_[std::move(name)] = {Mode::Async, std::move(handler)};
  }
  // Exact, case-sensitive match of the whole name.
  const Entry* find(std::string_view name) const {
    auto it = entries_.find(std::string(name));
    return it == entries_.end() ? nullptr : &it->second;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> list;
    for (const auto& [name, entry] : entries_) list.push_back(name);
    return list;
  }

 private:
  std::map<std::string, Entry, std::less<>> entries_;
};

// Every module's commands (commands_table.cpp).
void register_all_commands(CommandRegistry& registry);

// The answers this host gives itself (app_icon, dev_notify, play_sound, ...).
void register_host_commands(CommandRegistry& registry);

// "Command <name> not found".
std::string not_found(std::string_view name);

// A call as the bridge hands it over. `resolve` is called exactly once, on any thread.
struct Call {
  std::string command;
  std::string window;
  Payload payload;
  std::function<void(Reply)> resolve;
  std::function<std::shared_ptr<Channel>(std::uint64_t id)> open_channel;
};

// Matches the command name and runs the handler: sync ones at once on this thread, async ones as a
// task on the worker pool. Answers false, without resolving, when the name is not in the registry.
bool dispatch(window::App& app, const CommandRegistry& registry, Call call);

// Like dispatch, but an unknown name is answered with "Command <name> not found".
void invoke(window::App& app, const CommandRegistry& registry, Call call);

// Runs `work` on the blocking pool and waits for it. Call it from async handlers.
void run_blocking_erased(const std::function<void()>& work);

template <class F>
auto run_blocking(F&& work) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  if constexpr (std::is_void_v<R>) {
    run_blocking_erased([&] { work(); });
  } else {
    std::optional<R> result;
    std::exception_ptr failure;
    run_blocking_erased([&] {
      try {
        result.emplace(work());
      } catch (...) {
        failure = std::current_exception();
      }
    });
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
  }
}

// Waits until every async task started so far has answered (tests and shut-down).
void wait_for_async_tasks();

// What an async command answers once the program has started to end.
inline constexpr const char* kClosingSentence = "Quorvane is closing.";

// At exit: async commands are no longer started (they answer kClosingSentence), and the tasks in
// flight get up to `limit` to finish. True when none is left running. Child programs of commands
// are ended separately (platform::end_running_children), so their tasks finish promptly.
bool close_async_tasks(std::chrono::milliseconds limit);
// Takes async commands again (tests).
void reopen_async_tasks();

}  // namespace qv::commands
