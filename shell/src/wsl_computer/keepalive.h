#pragma once
// Keeping WSL distributions running. While the app runs, each held distribution has one idle child
// ("exec sleep infinity" inside it); the held names are remembered in "wsl-keepalive.json", brought
// back at start and released (not forgotten) at exit. Independently, a logon task named
// "Quorvane WSL <name>" starts the distribution's own keep-alive script.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/result.h"
#include "wsl_computer/holds.h"

namespace qv::wsl {

inline constexpr const char* kUnknownKeepAliveAction = "Unknown keep-alive action.";

// The file: a compact JSON array of names. Reading drops names that aren't distribution names and
// takes a missing, unreadable or malformed file as an empty list; writing ignores failures.
std::optional<std::string> wsl_keepalive_path();
std::vector<std::string> load_holds(const std::string& path);
void save_holds(const std::string& path, const std::vector<std::string>& names);

// Starts the idle child unless one is still running for the name; failures are silent.
void hold_distro(Holds& holds, const std::string& name);
// Stops and forgets the name's child, if any.
void release_distro(Holds& holds, const std::string& name);
// Stops every child; the file stays as it is.
void release_all(Holds& holds);
// Holds every name of the file, in file order.
void restore_from(Holds& holds, const std::string& path);

// The logon task.
std::string task_name(const std::string& distro);
// conhost.exe under SystemRoot, else windir, else C:\Windows.
std::string conhost_path(const std::function<std::optional<std::string>(const std::string&)>& env);
std::string task_action(const std::string& conhost, const std::string& distro);
// The schtasks argument list of a task action ("task_run", "task_create", "task_remove").
std::optional<std::vector<std::string>> schtasks_args(const std::string& action, const std::string& distro,
                                                      const std::string& conhost);
// Runs schtasks: its output on success, else its trimmed output (or the start failure's sentence).
Result<std::string> run_schtasks(const std::vector<std::string>& args);

// The whole `wsl_keepalive` command after decoding. `file` is where the names are kept (none: not
// kept). Task actions run through `blocking` (the blocking pool in the program).
using BlockingRunner = std::function<Result<std::string>(const std::function<Result<std::string>()>&)>;
Result<Json> keepalive_action(Holds& holds, const std::optional<std::string>& file, const std::string& distro,
                              const std::string& action, const BlockingRunner& blocking);

}  // namespace qv::wsl
