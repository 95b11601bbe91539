#pragma once
// Opening an agent's Claude Code or Codex session in a terminal window, in the session's folder.
// Every argument is checked before a command line is built, because the session id and the folder
// end up inside a line that the command processor parses.

#include <optional>
#include <string>
#include <vector>

#include "app/result.h"

namespace qv::commands {
class CommandRegistry;
}

namespace qv::sessions {

inline constexpr const char* kNotSessionId = "That isn't a session id.";
inline constexpr const char* kUnknownWay = "Unknown way to open the session.";
inline constexpr const char* kFolderNotHere = "The session's folder isn't on this computer.";
inline constexpr const char* kFolderNotPassable =
    "That folder's name can't be passed to a Windows terminal. Copy the command instead.";

// The agent program and its arguments, e.g. "claude" "--resume" <id>.
struct SessionCommand {
  std::string program;
  std::vector<std::string> args;
};

bool is_session_id(const std::string& text);
// By runtime (none: "claude-code") and mode, matched exactly.
std::optional<SessionCommand> session_command(const std::optional<std::string>& runtime, const std::string& mode,
                                              const std::string& session);
// "Codex" for codex, else "Claude Code".
std::string terminal_title(const SessionCommand& command);

// The checks in order; answers the command to run or the refusal sentence.
Result<SessionCommand> check_session_request(const std::string& mode, const std::string& session,
                                             const std::string& cwd, const std::optional<std::string>& runtime);

// The first folder holding an entry named "wt.exe" (the entry itself, not what it points to).
std::optional<std::string> find_windows_terminal(const std::vector<std::string>& folders);
// "-d" <cwd> "cmd" "/k" <program> <args...>
std::vector<std::string> windows_terminal_args(const std::string& cwd, const SessionCommand& command);
// The command processor's single argument: /c start "<title>" /D "<cwd>" cmd /k <program> <args...>
std::string command_processor_line(const std::string& cwd, const SessionCommand& command);

// Checks, then starts the terminal (Windows Terminal first, else the command processor).
Result<> open_session_terminal(const std::string& mode, const std::string& session, const std::string& cwd,
                               const std::optional<std::string>& runtime);

void register_session_commands(commands::CommandRegistry& registry);

}  // namespace qv::sessions
