#pragma once
// The single place that finds and runs the gateway sidecar ("quorvane-gateway", shipped beside the
// executable). One run per request: an argument list ending in "--json", one JSON value read from
// standard output, a one-minute limit. Runs block: call them from the blocking pool or a thread of
// their own, never on the event-loop thread.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/result.h"

namespace qv::gateway {

inline constexpr const char* kGatewayProgram = "quorvane-gateway";
inline constexpr const char* kGatewayTimedOut = "The gateway didn't answer within a minute.";
inline constexpr const char* kGatewayMissing = "This build of Quorvane doesn't include the gateway.";

struct RunnerConfig {
  // Folder that holds the sidecar; empty: the running executable's folder.
  std::string program_dir;
  std::chrono::milliseconds limit{std::chrono::seconds(60)};
  std::chrono::milliseconds poll_interval{50};
};

class GatewayRunner {
 public:
  GatewayRunner() = default;
  explicit GatewayRunner(RunnerConfig config) : config_(std::move(config)) {}

  // The sidecar's full path when the file is there at the moment of the call.
  std::optional<std::string> exe_path() const;

  // One run. `input`, when given, is written to the sidecar's standard input (used for secrets, which
  // never go on a command line); otherwise its input is the null device.
  Result<Json> run(const std::vector<std::string>& args, const std::optional<std::string>& input = {}) const;

  // {available, status, service, managesService, error}; exactly {"available": false} without the
  // sidecar. Two runs in sequence.
  Json status_json(bool manages_service) const;

 private:
  RunnerConfig config_;
};

// The process-wide runner with the standard folder and limit.
const GatewayRunner& default_gateway();
std::optional<std::string> gateway_exe_path();
Result<Json> run_gateway(const std::vector<std::string>& args, const std::optional<std::string>& input = {});
// The status object with managesService from this copy's installed-copy flag.
Json gateway_status_json();

}  // namespace qv::gateway
