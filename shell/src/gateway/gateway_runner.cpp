#include "gateway/gateway_runner.h"

#include <filesystem>
#include <unistd.h>

#include "gateway/gateway_answer.h"
#include "app/installed_copy.h"
#include "gateway/tool_search_path.h"
#include "platform/child_process.h"
#include "platform/pipe_reader.h"

namespace qv::gateway {

std::optional<std::string> GatewayRunner::exe_path() const {
  std::string dir = config_.program_dir.empty() ? platform::executable_dir() : config_.program_dir;
  if (dir.empty()) return std::nullopt;
  std::filesystem::path path = std::filesystem::path(dir) / kGatewayProgram;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  return path.string();
}

Result<Json> GatewayRunner::run(const std::vector<std::string>& args, const std::optional<std::string>& input) const {
  auto exe = exe_path();
  if (!exe) return Result<Json>::fail(kGatewayMissing);

  platform::ChildSpec spec;
  spec.program = *exe;
  spec.args = args;
  spec.env_overrides["PATH"] = tool_search_path();
  spec.in = input ? platform::ChildStdio::Pipe : platform::ChildStdio::Null;
  spec.out = platform::ChildStdio::Pipe;
  spec.err = platform::ChildStdio::Pipe;

  std::string start_error;
  auto child = platform::ChildProcess::start(spec, &start_error);
  if (!child) return Result<Json>::fail("Couldn't start the gateway: " + start_error);

  platform::PipeReader out(child->take_stdout());
  platform::PipeReader err(child->take_stderr());
  // A sidecar that doesn't read its input gets its answer judged on its exit; a failed write isn't
  // an error of its own.
  if (input) (void)platform::write_all_and_close(child->take_stdin(), *input);

  // The limit covers the whole run: the sidecar, whatever it started, and reading their output.
  const auto deadline = std::chrono::steady_clock::now() + config_.limit;
  auto stop = [&](const std::string& sentence) {
    child->kill_group();
    child->wait();
    return Result<Json>::fail(sentence);
  };
  while (true) {
    if (platform::running_children_ended()) return stop("Quorvane is closing.");
    platform::ChildPoll poll = child->poll_ending_group();
    if (poll.state == platform::ChildPoll::State::Failed) {
      // The readers end on their own once the pipes close.
      return Result<Json>::fail("Lost track of the gateway: " + poll.error);
    }
    if (poll.state == platform::ChildPoll::State::Exited) {
      // Its group is gone, so the pipes close unless something left the group with them.
      auto out_text = out.finish_by(deadline);
      auto err_text = out_text ? err.finish_by(deadline) : std::nullopt;
      if (!out_text || !err_text) return Result<Json>::fail(kGatewayTimedOut);
      return gateway_outcome(poll.exit_code, *out_text, *err_text);
    }
    if (std::chrono::steady_clock::now() > deadline) return stop(kGatewayTimedOut);
    std::this_thread::sleep_for(config_.poll_interval);
  }
}

Json GatewayRunner::status_json(bool manages) const {
  if (!exe_path()) return Json{{"available", false}};
  Result<Json> status = run({"status", "--json"});
  Result<Json> service = run({"service", "status", "--json"});
  Json object = Json::object();
  object["available"] = true;
  object["status"] = status ? *status : Json(nullptr);
  object["service"] = service ? *service : Json(nullptr);
  object["managesService"] = manages;
  object["error"] = status ? Json(nullptr) : Json(status.error());
  return object;
}

const GatewayRunner& default_gateway() {
  static const GatewayRunner runner;
  return runner;
}

std::optional<std::string> gateway_exe_path() { return default_gateway().exe_path(); }

Result<Json> run_gateway(const std::vector<std::string>& args, const std::optional<std::string>& input) {
  return default_gateway().run(args, input);
}

Json gateway_status_json() { return default_gateway().status_json(startup::installed_copy()); }

}  // namespace qv::gateway
