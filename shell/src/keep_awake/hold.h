// A running keep-awake hold: a thread of its own owns the power request and waits until the hold
// is dropped, then withdraws the request.
#pragma once

#include <memory>

#include "app/result.h"
#include "platform/power_request.h"

namespace qv::keep_awake {

class KeepAwakeHold {
 public:
  // Starts the thread "keep-awake", which asks for the power request. Fails with the cause's text
  // when the thread cannot be created or the system refuses the request.
  static Result<std::unique_ptr<KeepAwakeHold>> start(bool keepDisplay,
                                                      const platform::PowerRequester& requester);

  // Stops the hold: the thread withdraws the request and ends. Waits briefly for the withdrawal so
  // that an exit right after it does not race the request.
  ~KeepAwakeHold();

  KeepAwakeHold(const KeepAwakeHold&) = delete;
  KeepAwakeHold& operator=(const KeepAwakeHold&) = delete;

  bool keepDisplay() const { return keepDisplay_; }

  struct Channel;  // shared between the hold and its thread

 private:
  KeepAwakeHold(std::shared_ptr<Channel> channel, bool keepDisplay)
      : channel_(std::move(channel)), keepDisplay_(keepDisplay) {}

  std::shared_ptr<Channel> channel_;
  bool keepDisplay_;
};

}  // namespace qv::keep_awake
