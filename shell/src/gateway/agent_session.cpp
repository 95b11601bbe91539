/*
 * Opens an agent session in a terminal window by checking the request, choosing the agent's
 * command and starting a detached process. open_session_terminal is the path through it:
 * check_session_request must succeed first, because the builders after it insert the folder and
 * session id without any escaping. Windows Terminal is tried when it is found on the tool search
 * path; if it is absent or doesn't start, the command processor opens the window instead.
 */
#include "gateway/agent_session.h"

#include <filesystem>
#include <sys/stat.h>

#include "app/commands.h"
#include "gateway/tool_search_path.h"
#include "gateway/validators.h"
#include "platform/child_process.h"

namespace qv::sessions {

// Only hex digits and hyphens pass, so no space, quote or operator can reach the command line
// through the id. The upper limit of 36 fits a hyphenated UUID, but the grouping isn't checked:
// "abc-12" passes as well.
bool is_session_id(const std::string& text) {
  if (text.size() < 6 || text.size() > 36) return false;
  // The id goes on the terminal program's command line, where a leading "-" would read as an option.
  if (text.front() == '-') return false;
  for (char c : text) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '-') return false;
  }
  return true;
}

std::optional<SessionCommand> session_command(const std::optional<std::string>& runtime, const std::string& mode,
                                              const std::string& session) {
  // The conditional yields a temporary string, which this reference keeps alive until the function
  // ends.
  const std::string& which = runtime ? *runtime : std::string("claude-code");
  if (which == "claude-code") {
    if (mode == "resume") return SessionCommand{"claude", {"--resume", session}};
    if (mode == "attach") return SessionCommand{"claude", {"attach", session}};
  } else if (which == "codex") {
    if (mode == "resume") return SessionCommand{"codex", {"resume", session}};
    if (mode == "attach") return SessionCommand{"codex", {"resume", "--remote", "unix://", session}};
  }
  return std::nullopt;
}

std::string terminal_title(const SessionCommand& command) {
  return command.program == "codex" ? "Codex" : "Claude Code";
}

// The id is checked before the way of opening, and the folder last, so a request with several
// mistakes gets the sentence for the first one in that order.
Result<SessionCommand> check_session_request(const std::string& mode, const std::string& session,
                                             const std::string& cwd, const std::optional<std::string>& runtime) {
  if (!is_session_id(session)) return Error{kNotSessionId};
  auto command = session_command(runtime, mode, session);
  if (!command) return Error{kUnknownWay};
  std::error_code ec;
  // The empty test must come first, since front() needs a character. With the error code passed
  // in, a folder that can't be examined counts as absent instead of throwing.
  if (cwd.empty() || cwd.front() != '/' || validators::has_control_character(cwd) ||
      !std::filesystem::is_directory(cwd, ec))
    return Error{kFolderNotHere};
  // A quote would end the quoted /D value early, the percent sign expands variables, and the
  // others are operators or escapes to the command processor or, for the semicolon, a command
  // separator to Windows Terminal.
  if (cwd.find_first_of("\"%!^&|<>;") != std::string::npos) return Error{kFolderNotPassable};
  return *command;
}

std::optional<std::string> find_windows_terminal(const std::vector<std::string>& folders) {
  for (const auto& folder : folders) {
    if (folder.empty()) continue;
    std::string candidate = folder + "/wt.exe";
    struct stat st {};
    // lstat accepts an entry that is a link even when its target can't be read.
    if (::lstat(candidate.c_str(), &st) == 0) return candidate;
  }
  return std::nullopt;
}

// The folder is an argument of its own here, so it gets no quotes, unlike in
// command_processor_line.
std::vector<std::string> windows_terminal_args(const std::string& cwd, const SessionCommand& command) {
  std::vector<std::string> args{"-d", cwd, "cmd", "/k", command.program};
  args.insert(args.end(), command.args.begin(), command.args.end());
  return args;
}

// For example: /c start "Codex" /D "/home/a" cmd /k codex resume 1234abcd. The title can't be left
// out, because start takes its first quoted argument as the window title.
std::string command_processor_line(const std::string& cwd, const SessionCommand& command) {
  std::string line = "/c start \"" + terminal_title(command) + "\" /D \"" + cwd + "\" cmd /k " + command.program;
  for (const auto& arg : command.args) line += " " + arg;
  return line;
}

Result<> open_session_terminal(const std::string& mode, const std::string& session, const std::string& cwd,
                               const std::optional<std::string>& runtime) {
  auto command = check_session_request(mode, session, cwd, runtime);
  if (!command) return Error{command.error()};

  // The terminal keeps the host's own environment, so the agent programs are found the way the
  // user's shells find them.
  std::string ignored;
  if (auto wt = find_windows_terminal(gateway::split_tool_search_path(gateway::tool_search_path()))) {
    platform::ChildSpec spec;
    spec.program = *wt;
    spec.args = windows_terminal_args(cwd, *command);
    // A failure here isn't reported; control falls through to the command processor, whose error
    // is the one the user sees.
    if (platform::start_detached(spec, &ignored)) return {};
  }

  platform::ChildSpec spec;
  spec.program = "cmd";
  spec.args = {command_processor_line(cwd, *command)};
  std::string error;
  if (!platform::start_detached(spec, &error)) return Error{"Couldn't open a terminal: " + error};
  return {};
}

void register_session_commands(commands::CommandRegistry& registry) {
  // Only checks and starts a process, so it answers on the event-loop thread.
  registry.add_sync("open_in_claude_code", [](commands::Invocation& call) -> commands::Reply {
    auto mode = call.arg<std::string>("mode");
    auto session = call.arg<std::string>("session");
    auto cwd = call.arg<std::string>("cwd");
    auto runtime = call.arg<std::optional<std::string>>("runtime");
    return open_session_terminal(mode, session, cwd, runtime);
  });
}

}  // namespace qv::sessions
