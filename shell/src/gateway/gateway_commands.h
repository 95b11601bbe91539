#pragma once
// The pages' gateway commands: read the local gateway's status, connect this computer to a server,
// stop a connection, keep the gateway running as a background service, and ask where Claude Code
// runs. Arguments are checked before any program runs; the blocking bodies run the sidecar.

#include <optional>
#include <string>
#include <vector>

#include "gateway/gateway_runner.h"
#include "app/result.h"

namespace qv::window {
class App;
}
namespace qv::commands {
class CommandRegistry;
}

namespace qv::gateway {

inline constexpr const char* kInstalledCopyRefusal =
    "Agents run in the background from the installed Quorvane app. This copy is a test or development build, "
    "so it leaves that alone: open the installed app instead.";
inline constexpr const char* kSayWhichConnection = "Say which connection to stop.";

// Argument checks, in the order the commands make them; each answers the refusal sentence.
std::optional<std::string> check_connect_args(const std::string& server, const std::string& token);
std::optional<std::string> check_claude_where_args(const std::optional<std::string>& choice,
                                                   const std::optional<std::string>& distro);

// Which connection a disconnect stops: by token when a valid one is given, else by a valid server.
struct DisconnectTarget {
  enum class By { Token, Server } by;
  std::string value;
};
Result<DisconnectTarget> choose_disconnect_target(const std::optional<std::string>& token,
                                                  const std::optional<std::string>& server);

// Whether a "status" answer shows a configured connection: a non-empty `connections` array, or,
// without such an array, a non-empty `server` string.
bool has_connections(const Json& status);

std::vector<std::string> claude_where_args(const std::optional<std::string>& choice,
                                           const std::optional<std::string>& distro, bool quick);

// Blocking bodies. `installed` is whether this copy manages the background service.
Result<Json> connect_gateway(const GatewayRunner& gateway, bool installed, const std::string& server,
                             const std::string& token);
Result<Json> disconnect_gateway(const GatewayRunner& gateway, bool installed, const DisconnectTarget& target);
Result<Json> keep_gateway_running(const GatewayRunner& gateway, bool installed);
Result<Json> claude_where(const GatewayRunner& gateway, const std::optional<std::string>& choice,
                          const std::optional<std::string>& distro, bool quick);

// Hands a status object to the tray: stores it as the tray's last gateway status, rebuilds the tray
// and tells the tray panel.
void store_status_for_tray(window::App& app, const Json& status);

void register_gateway_commands(commands::CommandRegistry& registry);

}  // namespace qv::gateway
