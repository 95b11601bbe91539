#include "wsl_computer/wsl_script_runner.h"

#include <atomic>
#include <cerrno>
#include <future>
#include <thread>
#include <unistd.h>

#include "gateway/gateway_answer.h"
#include "gateway/validators.h"

namespace qv::wsl {
namespace {

// A thread whose outcome can be waited for, or which can be left to end on its own.
template <class T>
class Worker {
 public:
  explicit Worker(std::function<T()> work) {
    std::packaged_task<T()> task(std::move(work));
    result_ = task.get_future();
    thread_ = std::thread(std::move(task));
  }
  ~Worker() {
    if (thread_.joinable()) thread_.detach();
  }
  bool finished() const { return result_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  bool finished_by(std::chrono::steady_clock::time_point deadline) const {
    return result_.wait_until(deadline) == std::future_status::ready;
  }
  T take() {
    thread_.join();
    return result_.get();
  }
  void abandon() {
    if (thread_.joinable()) thread_.detach();
  }

 private:
  std::thread thread_;
  std::future<T> result_;
};

}  // namespace

platform::ChildSpec wsl_command(const std::string& distro, const std::vector<std::string>& args) {
  platform::ChildSpec spec;
  spec.program = "wsl.exe";
  spec.args = {"-d", distro, "--exec"};
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  return spec;
}

std::optional<std::string> check_script_args(const std::string& run_id, const std::string& distro,
                                             const std::string& script) {
  if (!validators::is_simple_name(distro)) return std::string(validators::kNotDistroName);
  if (!validators::is_setup_script(script)) return std::string(validators::kNotSetupScript);
  if (!validators::is_run_id(run_id)) return std::string(validators::kBadRunId);
  return std::nullopt;
}

std::string clean_script_line(std::string_view raw) {
  std::string line = gateway::utf8_lossy(raw);
  std::erase(line, '\0');
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

void stream_script_lines(int fd, const std::string& stream, const LineSink& sink) {
  auto send = [&](std::string_view raw) {
    std::string line = clean_script_line(raw);
    if (!line.empty()) sink(stream, line);
  };
  char buffer[8192];
  std::string pending;
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0, newline;
    while ((newline = pending.find('\n', start)) != std::string::npos) {
      send(std::string_view(pending).substr(start, newline + 1 - start));
      start = newline + 1;
    }
    pending.erase(0, start);
  }
  if (!pending.empty()) send(pending);
  ::close(fd);
}

Result<int> run_wsl_script(const std::string& distro, const std::string& script, const LineSink& sink,
                           const ScriptRunConfig& config) {
  platform::ChildSpec spec = wsl_command(distro, {"sh", "-lc", kRunnerLine});
  spec.in = spec.out = spec.err = platform::ChildStdio::Pipe;
  std::string start_error;
  auto child = platform::ChildProcess::start(spec, &start_error);
  if (!child) return Error{"Couldn't start wsl.exe: " + start_error};

  // The readers start before the script is written, so a child that prints a lot before reading its
  // input can't block the run; the writer has a thread of its own so the limit covers it too. The
  // limit covers the whole run, reading included; readers left behind past it reach no one.
  const auto deadline = std::chrono::steady_clock::now() + config.limit;
  auto open = std::make_shared<std::atomic<bool>>(true);
  LineSink guarded = [open, sink](const std::string& stream, const std::string& line) {
    if (open->load()) sink(stream, line);
  };
  int out_fd = child->take_stdout(), err_fd = child->take_stderr(), in_fd = child->take_stdin();
  Worker<bool> out([out_fd, guarded] { stream_script_lines(out_fd, "stdout", guarded); return true; });
  Worker<bool> err([err_fd, guarded] { stream_script_lines(err_fd, "stderr", guarded); return true; });
  Worker<std::optional<int>> writer([in_fd, script] { return platform::write_all_and_close(in_fd, script); });

  auto abandon = [&] {
    *open = false;
    out.abandon();
    err.abandon();
    writer.abandon();
  };
  auto stop = [&](std::string sentence) -> Result<int> {
    child->kill_group();
    child->wait();
    abandon();
    return Error{std::move(sentence)};
  };
  bool write_checked = false;
  while (true) {
    if (platform::running_children_ended()) return stop("Quorvane is closing.");
    if (!write_checked && writer.finished()) {
      write_checked = true;
      auto failure = writer.take();
      // A closed input (EPIPE) means the runner ended early; its exit code tells why.
      if (failure && *failure != EPIPE)
        return stop("Couldn't send the script to " + distro + ": " + platform::system_error_text(*failure));
    }
    platform::ChildPoll poll = child->poll_ending_group();
    if (poll.state == platform::ChildPoll::State::Failed) {
      abandon();
      return Error{"Lost track of wsl.exe: " + poll.error};
    }
    if (poll.state == platform::ChildPoll::State::Exited) {
      // Its group is gone, so the pipes close unless something left the group with them.
      if (!out.finished_by(deadline) || !err.finished_by(deadline)) {
        abandon();
        return Error{kSetupTimedOut};
      }
      out.take();
      err.take();
      writer.abandon();
      return poll.exit_code;
    }
    if (std::chrono::steady_clock::now() > deadline) return stop(kSetupTimedOut);
    std::this_thread::sleep_for(config.poll_interval);
  }
}

}  // namespace qv::wsl
