// Keeping the computer from sleeping: an inhibitor held while the request object lives.
#pragma once

#include <functional>
#include <memory>

#include "app/result.h"

namespace qv::platform {

// A granted request that keeps the system (and, when asked, the display) awake.
// Destroying it withdraws the request.
class PowerRequest {
 public:
  virtual ~PowerRequest() = default;
};

// Asks the system for a power request. On failure the error holds the cause's text.
using PowerRequester = std::function<Result<std::unique_ptr<PowerRequest>>(bool keepDisplay)>;

// The system's power request: a logind "sleep:idle" inhibitor over the system bus, plus the
// session's screensaver inhibit when the display must stay on.
Result<std::unique_ptr<PowerRequest>> request_power(bool keepDisplay);

}  // namespace qv::platform
