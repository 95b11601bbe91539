/*
 * Turns a keep-alive action into either an idle child process with a remembered name, or a Windows
 * scheduled-task call. keepalive_action checks the name first; hold and release then change the
 * JSON file before the child map, while other actions pass through schtasks_args to run_schtasks.
 * The file and the map have separate locks, taken one after the other and never nested.
 * restore_from and release_all work on the children without writing the file.
 */
#include "wsl_computer/keepalive.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "gateway/gateway_answer.h"
#include "gateway/validators.h"
#include "platform/child_process.h"
#include "platform/pipe_reader.h"
#include "platform/folders.h"
#include "wsl_computer/wsl_script_runner.h"

namespace qv::wsl {
namespace {

// Serialises the file's read-change-write, so overlapping hold and release calls can't lose a name.
std::mutex file_lock;

}  // namespace

std::optional<std::string> wsl_keepalive_path() {
  auto dir = platform::app_config_dir();
  if (!dir) return std::nullopt;
  return *dir + "/wsl-keepalive.json";
}

std::vector<std::string> load_holds(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, malformed text gives a discarded value, which fails the array test below
  // and so yields an empty list.
  Json list = Json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  std::vector<std::string> names;
  if (!list.is_array()) return names;
  for (const auto& item : list)
    if (item.is_string() && validators::is_simple_name(item.get<std::string>())) names.push_back(item.get<std::string>());
  return names;
}

void save_holds(const std::string& path, const std::vector<std::string>& names) {
  (void)platform::write_file_atomically(path, Json(names).dump());
}

void hold_distro(Holds& holds, const std::string& name) {
  // Held across the check and the start, so two overlapping calls for one name can't both start a
  // child.
  std::lock_guard lock(holds.lock);
  auto it = holds.children.find(name);
  if (it != holds.children.end() && it->second) {
    // A child still running (or one we can't ask about) is kept.
    if (it->second->poll().state != platform::ChildPoll::State::Exited) return;
  }
  platform::ChildSpec spec = wsl_command(name, {"sh", "-c", "exec sleep infinity"});
  std::string error;
  auto child = platform::ChildProcess::start(spec, &error);
  // Replaces an exited child. If the start failed, the old entry stays and the next call polls it
  // again.
  if (child) holds.children[name] = std::move(child);
}

void release_distro(Holds& holds, const std::string& name) {
  std::lock_guard lock(holds.lock);
  auto it = holds.children.find(name);
  if (it == holds.children.end()) return;
  // Moved out first, since erasing the entry would destroy the child before it could be killed and
  // waited for.
  auto child = std::move(it->second);
  holds.children.erase(it);
  if (child) {
    child->kill_group();
    child->wait();
  }
}

void release_all(Holds& holds) {
  // The names are copied because release_distro takes the same non-recursive lock and erases from
  // the map being walked.
  std::vector<std::string> names;
  {
    std::lock_guard lock(holds.lock);
    for (const auto& [name, child] : holds.children) names.push_back(name);
  }
  for (const auto& name : names) release_distro(holds, name);
}

void restore_from(Holds& holds, const std::string& path) {
  for (const auto& name : load_holds(path)) hold_distro(holds, name);
}

std::string task_name(const std::string& distro) { return "Quorvane WSL " + distro; }

std::string conhost_path(const std::function<std::optional<std::string>(const std::string&)>& env) {
  std::string root = env("SystemRoot").value_or(env("windir").value_or("C:\\Windows"));
  return root + "\\System32\\conhost.exe";
}

// The name goes in unquoted, which relies on keepalive_action having passed it through
// is_simple_name. Without --exec, the distribution's shell runs the command and expands the ~.
std::string task_action(const std::string& conhost, const std::string& distro) {
  return conhost + " --headless wsl.exe -d " + distro + " ~/.local/bin/quorvane-keepalive";
}

// /F makes /Create overwrite a task of the same name and /Delete skip its prompt, which nobody
// could answer here. An unknown action gives none.
std::optional<std::vector<std::string>> schtasks_args(const std::string& action, const std::string& distro,
                                                      const std::string& conhost) {
  if (action == "task_run") return std::vector<std::string>{"/Run", "/TN", task_name(distro)};
  if (action == "task_create")
    return std::vector<std::string>{"/Create", "/SC", "ONLOGON", "/TN", task_name(distro),
                                    "/TR", task_action(conhost, distro), "/F"};
  if (action == "task_remove") return std::vector<std::string>{"/Delete", "/TN", task_name(distro), "/F"};
  return std::nullopt;
}

Result<std::string> run_schtasks(const std::vector<std::string>& args) {
  platform::ChildSpec spec;
  spec.program = "schtasks";
  spec.args = args;
  spec.out = spec.err = platform::ChildStdio::Pipe;
  std::string error;
  auto child = platform::ChildProcess::start(spec, &error);
  if (!child) return Error{"Couldn't run schtasks: " + error};
  // Standard error is drained on its own thread so neither pipe can fill up and stall the child.
  int err_fd = child->take_stderr();
  std::string err_text;
  std::thread err_reader([&] { err_text = platform::read_to_end(err_fd); });
  std::string out_text = platform::read_to_end(child->take_stdout());
  // err_text belongs to the reader thread until this join; only then may it be read.
  err_reader.join();
  int code = child->wait();
  // All standard output comes before all standard error, whatever order the child wrote them in.
  std::string text = gateway::utf8_lossy(out_text) + gateway::utf8_lossy(err_text);
  if (code == 0) return text;
  return Error{std::string(gateway::trim_white_space(text))};
}

// Hold reports ok even when the child didn't start, because hold_distro is silent; the name is
// remembered all the same and tried again at the next restore.
Result<Json> keepalive_action(Holds& holds, const std::optional<std::string>& file, const std::string& distro,
                              const std::string& action, const BlockingRunner& blocking) {
  if (!validators::is_simple_name(distro)) return Error{std::string(validators::kNotDistroName)};
  const Json ok = Json{{"ok", true}};
  if (action == "hold") {
    if (file) {
      // Covers only the read and write of the file; it is released before hold_distro starts a
      // process.
      std::lock_guard guard(file_lock);
      auto names = load_holds(*file);
      if (std::find(names.begin(), names.end(), distro) == names.end()) {
        names.push_back(distro);
        save_holds(*file, names);
      }
    }
    hold_distro(holds, distro);
    return ok;
  }
  if (action == "release") {
    if (file) {
      std::lock_guard guard(file_lock);
      auto names = load_holds(*file);
      std::erase(names, distro);
      save_holds(*file, names);
    }
    release_distro(holds, distro);
    return ok;
  }
  auto env = [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  // Built before the blocking call, so an unknown action is refused without running anything.
  auto args = schtasks_args(action, distro, conhost_path(env));
  if (!args) return Error{kUnknownKeepAliveAction};
  // args is captured by reference, so blocking must not return before the work has ended.
  auto ran = blocking([&] { return run_schtasks(*args); });
  if (!ran) return Error{ran.error()};
  return ok;
}

}  // namespace qv::wsl
