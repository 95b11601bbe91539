/*
 * Builds the application context from the built-in configuration and the embedded assets, checking
 * the version, the main window's label and the start page on the way. The threaded entry point
 * runs that work on a large-stack thread, waits for it, and turns exceptions into a ContextFailure
 * instead of letting them escape.
 */
#include "app/context.h"

#include <pthread.h>

#include <stdexcept>

namespace qv::startup {

AppContext generate_context(const assets::AssetTable& table) {
  AppContext context;
  context.product_name = std::string(config::kProductName);
  context.version = std::string(config::kVersion);
  config::parse_version(context.version);  // throws on a malformed version
  context.identifier = std::string(config::kIdentifier);
  if (config::kMainWindow.label != "main") throw std::runtime_error("the configuration has no main window");
  context.main_window = config::kMainWindow;
  if (!table.find("/index.html")) throw std::runtime_error("the embedded assets have no /index.html");
  // Only the address is kept, so the table must outlive the context.
  context.assets = &table;
  context.update_feed = config::update_feed_url();
  return context;
}

namespace {

struct Job {
  const assets::AssetTable* table;
  std::optional<AppContext> context;
  std::string failure;
};

// Exceptions must be caught here: one leaving a thread's start function would end the process.
void* run_job(void* data) {
  auto* job = static_cast<Job*>(data);
  try {
    job->context = generate_context(*job->table);
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown failure";
  }
  return nullptr;
}

}  // namespace

std::variant<AppContext, ContextFailure> generate_context_on_thread(const assets::AssetTable& table) {
  // Lives on this stack frame while the new thread writes to it, so the join below must come
  // before any return once the thread has started.
  Job job{&table, std::nullopt, {}};
  pthread_attr_t attributes;
  pthread_t thread;
  if (pthread_attr_init(&attributes) != 0) {
    return ContextFailure{ContextFailure::Kind::ThreadNotStarted, "unable to create thread with 8MiB stack"};
  }
  const bool started = pthread_attr_setstacksize(&attributes, kContextStackSize) == 0 &&
                       pthread_create(&thread, &attributes, run_job, &job) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) {
    return ContextFailure{ContextFailure::Kind::ThreadNotStarted, "unable to create thread with 8MiB stack"};
  }
  pthread_setname_np(thread, "generated conte");  // the kernel keeps 15 characters
  pthread_join(thread, nullptr);
  if (!job.context) {
    return ContextFailure{ContextFailure::Kind::Failed,
                          "Quorvane: the generated context failed during its creation: " + job.failure};
  }
  return std::move(*job.context);
}

}  // namespace qv::startup
