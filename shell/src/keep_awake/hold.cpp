/*
 * Runs one power request on a detached thread for as long as a hold object lives. `start` launches
 * the thread and blocks until the request is granted or refused; a hold object exists only after a
 * grant. Destroying it signals the thread through a shared channel and waits for the withdrawal.
 */
#include "keep_awake/hold.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace qv::keep_awake {

// Owned jointly by the hold and the detached thread, so it stays valid whichever ends first. The
// mutex guards both flags, and the one condition variable signals in both directions.
struct KeepAwakeHold::Channel {
  std::mutex mutex;
  std::condition_variable changed;
  bool dropped = false;   // the hold was let go: withdraw the request
  bool released = false;  // the thread has withdrawn it
};

Result<std::unique_ptr<KeepAwakeHold>> KeepAwakeHold::start(bool keepDisplay,
                                                            const platform::PowerRequester& requester) {
  auto channel = std::make_shared<Channel>();
  std::promise<Result<>> granted;
  auto answer = granted.get_future();
  try {
    // The lambda is mutable because fulfilling the promise it owns changes it.
    std::thread([channel, keepDisplay, requester, granted = std::move(granted)]() mutable {
      pthread_setname_np(pthread_self(), "keep-awake");
      auto request = requester ? requester(keepDisplay)
                               : Result<std::unique_ptr<platform::PowerRequest>>(
                                     Error{"no power request is available on this system"});
      if (!request) {
        granted.set_value(Result<>::fail(request.error()));
        return;
      }
      std::unique_ptr<platform::PowerRequest> held = std::move(*request);
      granted.set_value({});
      std::unique_lock lock(channel->mutex);
      // The predicate is tested before sleeping, so a hold dropped before the thread gets here is
      // still noticed.
      channel->changed.wait(lock, [&] { return channel->dropped; });
      // The request goes before `released` is set, so a waiting destructor isn't told of a
      // withdrawal that hasn't happened.
      held.reset();
      channel->released = true;
      channel->changed.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    return Error{e.what()};
  }
  auto result = answer.get();
  if (!result) return Error{result.error()};
  return std::unique_ptr<KeepAwakeHold>(new KeepAwakeHold(std::move(channel), keepDisplay));
}

KeepAwakeHold::~KeepAwakeHold() {
  std::unique_lock lock(channel_->mutex);
  channel_->dropped = true;
  channel_->changed.notify_all();
  channel_->changed.wait_for(lock, std::chrono::seconds(2), [&] { return channel_->released; });
}

}  // namespace qv::keep_awake
