/*
 * Looks up the handler for a page's call, runs it and passes its reply to the call's resolve. A
 * sync handler runs on the calling thread; an async one becomes a counted task on the worker pool
 * and can move waiting work to a second, wider pool through run_blocking_erased. Handlers fetch
 * arguments through the decode specialisations, whose ArgumentError run_handler turns into an
 * error reply. A count and a closed flag under one mutex tie dispatch to shutdown:
 * close_async_tasks refuses new async tasks and waits for those under way.
 */
#include "app/commands.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <cmath>
#include <exception>
#include <limits>

#include "window/app.h"

namespace qv::commands {

std::string argument_error(std::string_view key, std::string_view command, std::string_view cause) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(cause);
  return text;
}

std::string not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

namespace detail {

// The pointer leads into payload, so it is valid only while payload lives unchanged. JSON
// arguments that are not an object count as having no keys, so optional decoders answer none for
// them; a raw body throws even for an optional argument.
const Json* find_argument(const Payload& payload, std::string_view key, std::string_view command) {
  if (std::holds_alternative<RawBody>(payload)) {
    throw ArgumentError(argument_error(key, command,
                                       "command " + std::string(command) + " expected a value for key " +
                                           std::string(key) + " but the IPC call used a bytes payload"));
  }
  const Json& args = std::get<Json>(payload);
  if (!args.is_object()) return nullptr;
  auto it = args.find(std::string(key));
  return it == args.end() ? nullptr : &*it;
}

void fail_missing(std::string_view key, std::string_view command) {
  throw ArgumentError(argument_error(
      key, command, "command " + std::string(command) + " missing required key " + std::string(key)));
}

// Strings go through dump() so that they appear quoted and escaped. Arrays and objects are named
// by kind only, which keeps their contents out of the error text.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + value.dump() + "`";
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "a value";
  }
}

void fail_mismatch(std::string_view key, std::string_view command, const Json& value, std::string_view expected) {
  throw ArgumentError(
      argument_error(key, command, "invalid type: " + describe(value) + ", expected " + std::string(expected)));
}

namespace {

// Says "invalid value" where fail_mismatch says "invalid type": the JSON type was right, but the
// number doesn't fit the target.
[[noreturn]] void fail_range(std::string_view key, std::string_view command, const Json& value,
                             std::string_view expected) {
  throw ArgumentError(
      argument_error(key, command, "invalid value: " + describe(value) + ", expected " + std::string(expected)));
}

// Absent is an error here but null is not: null comes back as a value, and the caller's own type
// check refuses it. fail_missing doesn't return, so the dereference never sees a null pointer.
const Json& required(const Payload& payload, std::string_view key, std::string_view command) {
  const Json* value = find_argument(payload, key, command);
  if (!value) fail_missing(key, command);
  return *value;
}

// Absent and null both mean none for the optional types.
const Json* optional(const Payload& payload, std::string_view key, std::string_view command) {
  const Json* value = find_argument(payload, key, command);
  return value && !value->is_null() ? value : nullptr;
}

}  // namespace
}  // namespace detail

using detail::fail_mismatch;

// Nothing is converted to a string: 5 under key `server` fails with "invalid type: integer `5`,
// expected a string".
template <>
std::string decode<std::string>(const Payload& payload, std::string_view key, std::string_view command) {
  const Json& value = detail::required(payload, key, command);
  if (!value.is_string()) fail_mismatch(key, command, value, "a string");
  return value.get<std::string>();
}

template <>
bool decode<bool>(const Payload& payload, std::string_view key, std::string_view command) {
  const Json& value = detail::required(payload, key, command);
  if (!value.is_boolean()) fail_mismatch(key, command, value, "a boolean");
  return value.get<bool>();
}

template <>
double decode<double>(const Payload& payload, std::string_view key, std::string_view command) {
  const Json& value = detail::required(payload, key, command);
  if (!value.is_number()) fail_mismatch(key, command, value, "f64");
  return value.get<double>();
}

// Read as a double first, then narrowed, so 0.1 arrives as the nearest 32-bit value.
template <>
float decode<float>(const Payload& payload, std::string_view key, std::string_view command) {
  const Json& value = detail::required(payload, key, command);
  if (!value.is_number()) fail_mismatch(key, command, value, "f32");
  return static_cast<float>(value.get<double>());
}

// Two kinds of refusal: 1.0 is stored as a float and gets "invalid type", while -1 and 4294967296
// are integers outside the range and get "invalid value". 4294967295 still passes.
template <>
std::uint32_t decode<std::uint32_t>(const Payload& payload, std::string_view key, std::string_view command) {
  const Json& value = detail::required(payload, key, command);
  if (!value.is_number_integer()) fail_mismatch(key, command, value, "u32");  // also refuses fractions
  const bool negative = !value.is_number_unsigned() && value.get<std::int64_t>() < 0;
  if (negative || value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    detail::fail_range(key, command, value, "u32");
  }
  return static_cast<std::uint32_t>(value.get<std::uint64_t>());
}

// Only absent and null give none; a value of another type still throws, so a wrong argument isn't
// mistaken for one left out.
template <>
std::optional<std::string> decode<std::optional<std::string>>(const Payload& payload, std::string_view key,
                                                              std::string_view command) {
  const Json* value = detail::optional(payload, key, command);
  if (!value) return std::nullopt;
  if (!value->is_string()) fail_mismatch(key, command, *value, "a string");
  return value->get<std::string>();
}

template <>
std::optional<std::int64_t> decode<std::optional<std::int64_t>>(const Payload& payload, std::string_view key,
                                                                std::string_view command) {
  const Json* value = detail::optional(payload, key, command);
  if (!value) return std::nullopt;
  // Unsigned must be tested first, because is_number_integer is true for unsigned values too and
  // the plain int64 read below would wrap large ones. 9223372036854775807 passes;
  // 9223372036854775808 is out of range.
  if (value->is_number_unsigned()) {
    if (value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      detail::fail_range(key, command, *value, "i64");
    }
    return static_cast<std::int64_t>(value->get<std::uint64_t>());
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  fail_mismatch(key, command, *value, "i64");
}

template <>
std::optional<bool> decode<std::optional<bool>>(const Payload& payload, std::string_view key,
                                                std::string_view command) {
  const Json* value = detail::optional(payload, key, command);
  if (!value) return std::nullopt;
  if (!value->is_boolean()) fail_mismatch(key, command, *value, "a boolean");
  return value->get<bool>();
}

// Unlike the optional form below, this hands a JSON null to the handler as a value.
template <>
Json decode<Json>(const Payload& payload, std::string_view key, std::string_view command) {
  return detail::required(payload, key, command);
}

template <>
std::optional<Json> decode<std::optional<Json>>(const Payload& payload, std::string_view key,
                                                std::string_view command) {
  const Json* value = detail::optional(payload, key, command);
  if (!value) return std::nullopt;
  return *value;
}

// The page sends a channel as {"$qvChannel": <id>}.
std::shared_ptr<Channel> Invocation::channel(std::string_view key) const {
  const Json& value = detail::required(payload, key, command);
  auto id = value.is_object() ? value.find("$qvChannel") : value.end();
  // The order matters: id is dereferenced only once value is known to be an object that has the
  // key. A malformed channel is described by its outer type, so {"$qvChannel": -1} gives "invalid
  // type: map, expected a channel".
  if (!value.is_object() || id == value.end() || !id->is_number_integer() || id->get<std::int64_t>() < 0) {
    fail_mismatch(key, command, value, "a channel");
  }
  // An empty open_channel and an opener that returns null both end in the same argument error, so
  // handlers never receive a null channel.
  std::shared_ptr<Channel> channel = open_channel ? open_channel(id->get<std::uint64_t>()) : nullptr;
  if (!channel) fail_mismatch(key, command, value, "a channel");
  return channel;
}

namespace {

// The asynchronous runtime: async commands run here. A task that waits for blocking work gives its
// place back to the pool meanwhile (see run_blocking_erased), so slow commands never hold back quick
// ones.
QThreadPool& worker_pool() {
  // Never deleted, so no pool destructor waits for running tasks at exit; close_async_tasks does
  // that with a time limit. The size is at least 8: an ideal count of 4 gives 8 threads, 16 gives
  // 16.
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(std::max(8, QThread::idealThreadCount()));
    return p;
  }();
  return *pool;
}

// Blocking work of async commands: child programs, downloads, speech. Wide, as each job mostly waits.
QThreadPool& blocking_pool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    // Beyond 512 running jobs, further ones queue until a thread is free.
    p->setMaxThreadCount(512);
    return p;
  }();
  return *pool;
}

// Whether this thread is running an async command's task.
thread_local bool on_worker = false;

// Async tasks started and not yet answered, and whether new ones are still taken.
std::mutex tasks_mutex;
// Signalled when the count falls to 0. The count and the flag below are touched only with
// tasks_mutex held.
std::condition_variable tasks_done;
std::size_t tasks_in_flight = 0;
bool tasks_closed = false;

// ArgumentError and CommandError must be caught before std::exception, their base: their text goes
// to the page unchanged, while other exceptions get the "Something went wrong" prefix with the
// command's name.
Reply run_handler(const Handler& handler, Invocation& call) {
  try {
    return handler(call);
  } catch (const ArgumentError& e) {
    return Error{e.what()};
  } catch (const CommandError& e) {
    return Error{e.what()};
  } catch (const std::exception& e) {
    return Error{"Something went wrong in " + call.command + ": " + e.what()};
  }
}

}  // namespace

// The handler is copied into the task, so the registry entry isn't needed once this returns. app
// is held by reference and must outlive the async tasks. Sync commands run even after
// close_async_tasks, since the closed flag is checked only on the async path.
bool dispatch(window::App& app, const CommandRegistry& registry, Call call) {
  const CommandRegistry::Entry* entry = registry.find(call.command);
  if (!entry) return false;
  auto run = [&app, handler = entry->handler](Call& call) {
    Invocation invocation{app, call.command, call.window, std::move(call.payload), call.open_channel};
    Reply reply = run_handler(handler, invocation);
    // A none reply leaves resolve uncalled.
    if (!reply.is_none()) call.resolve(std::move(reply));
  };
  if (entry->mode == Mode::Sync) {
    run(call);
    return true;
  }
  // The closed check and the increment share one lock, so close_async_tasks either sees this task
  // in its count or has it refused. The lock is dropped before resolve, which may run arbitrary
  // code.
  std::unique_lock lock(tasks_mutex);
  if (tasks_closed) {
    // The program is ending: the state a task would use is going away.
    lock.unlock();
    call.resolve(Error{kClosingSentence});
    return true;
  }
  ++tasks_in_flight;
  lock.unlock();
  worker_pool().start(std::function<void()>([run, call = std::move(call)]() mutable {
    on_worker = true;
    run(call);
    on_worker = false;
    call = Call{};  // the answer's resources go before the task counts as done
    std::lock_guard done(tasks_mutex);
    if (--tasks_in_flight == 0) tasks_done.notify_all();
  }));
  return true;
}

// resolve and the name are copied first because call is moved into dispatch and is gone even when
// that answers false.
void invoke(window::App& app, const CommandRegistry& registry, Call call) {
  auto resolve = call.resolve;
  std::string name = call.command;
  if (!dispatch(app, registry, std::move(call))) resolve(Error{not_found(name)});
}

// The job refers to locals of this frame, so this must not return before done is set. An exception
// from work is carried over and rethrown on the calling thread.
void run_blocking_erased(const std::function<void()>& work) {
  std::exception_ptr failure;
  QThreadPool& pool = blocking_pool();
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
  pool.start([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    // Notifying with the mutex held stops the waiter from waking fully and destroying done_signal
    // while notify_one is still using it.
    std::lock_guard lock(mutex);
    done = true;
    done_signal.notify_one();
  });
  // While this task waits, its place in the worker pool serves other commands.
  const bool release = on_worker;
  if (release) worker_pool().releaseThread();
  {
    std::unique_lock lock(mutex);
    done_signal.wait(lock, [&] { return done; });
  }
  if (release) worker_pool().reserveThread();
  if (failure) std::rethrow_exception(failure);
}

// Doesn't stop new tasks, which lengthen the wait. Calling it from an async task would never
// return, as that task is itself counted.
void wait_for_async_tasks() {
  std::unique_lock lock(tasks_mutex);
  tasks_done.wait(lock, [] { return tasks_in_flight == 0; });
}

// Once the flag is set the count can only fall. A false result means tasks are still running; they
// aren't cancelled and may still use the program's state.
bool close_async_tasks(std::chrono::milliseconds limit) {
  std::unique_lock lock(tasks_mutex);
  tasks_closed = true;
  return tasks_done.wait_for(lock, limit, [] { return tasks_in_flight == 0; });
}

void reopen_async_tasks() {
  std::lock_guard lock(tasks_mutex);
  tasks_closed = false;
}

}  // namespace qv::commands
