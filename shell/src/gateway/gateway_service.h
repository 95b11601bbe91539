#pragma once
// Repairs the gateway's background service once per start: the installed copy reinstalls it when it
// is installed but stopped, runs another copy's sidecar, or the app was updated. A paused (removed)
// service stays removed. Runs on a thread of its own; its only traces are lines on standard error.

#include <iosfwd>

#include "gateway/gateway_runner.h"

namespace qv::gateway {

inline constexpr const char* kNotInstalledCopyNotice =
    "Quorvane: this copy isn't the installed app, so it leaves the gateway's background service alone.";

// The repair with its inputs spelled out; diagnostics go to `diagnostics`, one line each.
void refresh_gateway_service_with(const GatewayRunner& gateway, bool installed, bool version_changed,
                                  std::ostream& diagnostics);

// The repair for this copy, with the standard sidecar and standard error.
void refresh_gateway_service(bool version_changed);

// Starts refresh_gateway_service on a thread of its own that nobody waits for.
void refresh_gateway_service_thread(bool version_changed);

}  // namespace qv::gateway
