/*
 * Lets pages query and change the gateway by running the sidecar through a GatewayRunner. Each
 * command reads its arguments, refuses bad ones where it has a check for them, and does the
 * sidecar work inside run_blocking. Connecting, disconnecting and keeping the gateway running end
 * with a fresh status read, and a successful status is stored for the tray before the page gets
 * its own form of it. The installed flag decides whether the background service may be touched.
 */
#include "gateway/gateway_commands.h"

#include "app/commands.h"
#include "app/installed_copy.h"
#include "gateway/page_answers.h"
#include "gateway/validators.h"
#include "tray/tray.h"
#include "window/app.h"

namespace qv::gateway {
namespace {

// An empty string counts as not given, so a page may send "" for a field left blank.
bool given(const std::optional<std::string>& value) { return value && !value->empty(); }

// Secrets go to the sidecar on its standard input, one line, never on its command line.
std::string secret_line(const std::string& token) { return token + "\n"; }

Result<Json> status_after(const GatewayRunner& gateway, bool installed) { return gateway.status_json(installed); }

}  // namespace

// The server is checked first, so when both values are bad the page hears about the address.
std::optional<std::string> check_connect_args(const std::string& server, const std::string& token) {
  if (!validators::is_http_url(server)) return std::string(validators::kNotServerAddress);
  if (!validators::is_gateway_token(token)) return std::string(validators::kNotComputerToken);
  return std::nullopt;
}

// The distro is checked whatever the choice is, although claude_where_args passes it on just for
// "wsl". Both values may be absent, which makes the request a plain query.
std::optional<std::string> check_claude_where_args(const std::optional<std::string>& choice,
                                                   const std::optional<std::string>& distro) {
  if (choice && *choice != "auto" && *choice != "windows" && *choice != "wsl")
    return std::string(validators::kNotClaudePlace);
  if (distro && !validators::is_simple_name(*distro)) return std::string(validators::kNotDistroName);
  return std::nullopt;
}

// A token takes precedence over a server. If it is malformed the request is refused at once, even
// when a usable server came with it, so that a mistyped token doesn't disconnect something else.
Result<DisconnectTarget> choose_disconnect_target(const std::optional<std::string>& token,
                                                  const std::optional<std::string>& server) {
  if (given(token)) {
    if (!validators::is_gateway_token(*token)) return Error{std::string(validators::kNotComputerToken)};
    return DisconnectTarget{DisconnectTarget::By::Token, *token};
  }
  // A malformed server gets the same refusal as a missing one.
  if (given(server) && validators::is_http_url(*server)) return DisconnectTarget{DisconnectTarget::By::Server, *server};
  return Error{kSayWhichConnection};
}

// A "connections" array settles the answer by itself: when it is empty, the result is false even
// if "server" is filled. The single "server" string counts only when there is no such array.
bool has_connections(const Json& status) {
  if (!status.is_object()) return false;
  auto connections = status.find("connections");
  if (connections != status.end() && connections->is_array()) return !connections->empty();
  auto server = status.find("server");
  return server != status.end() && server->is_string() && !server->get<std::string>().empty();
}

// Without a choice there is no "set", so the sidecar is only asked. Choice "wsl" with distro "dev"
// and quick gives: claude-where set wsl --distro dev --quick --json. With "auto" or "windows" the
// distro is left out.
std::vector<std::string> claude_where_args(const std::optional<std::string>& choice,
                                           const std::optional<std::string>& distro, bool quick) {
  std::vector<std::string> args{"claude-where"};
  if (choice) {
    args.push_back("set");
    args.push_back(*choice);
    if (*choice == "wsl" && distro) {
      args.push_back("--distro");
      args.push_back(*distro);
    }
  }
  if (quick) args.push_back("--quick");
  args.push_back("--json");
  return args;
}

// The steps aren't undone on failure: if installing the service fails, its error is returned while
// the connection made before it stays.
Result<Json> connect_gateway(const GatewayRunner& gateway, bool installed, const std::string& server,
                             const std::string& token) {
  // --token-stdin goes together with the second argument, the input line that carries the token.
  auto connected = gateway.run({"connect", "--server", server, "--token-stdin", "--json"}, secret_line(token));
  if (!connected) return connected;
  if (installed) {
    auto service = gateway.run({"service", "install", "--json"});
    if (!service) return service;
  }
  return status_after(gateway, installed);
}

// The service is considered only after the disconnect has succeeded, because the status read next
// must already lack the removed connection. An error from the uninstall step is returned although
// the disconnect itself has taken effect.
Result<Json> disconnect_gateway(const GatewayRunner& gateway, bool installed, const DisconnectTarget& target) {
  auto stopped = target.by == DisconnectTarget::By::Token
                     ? gateway.run({"disconnect", "--token-stdin", "--json"}, secret_line(target.value))
                     : gateway.run({"disconnect", "--server", target.value, "--json"});
  if (!stopped) return stopped;
  if (installed) {
    // A service with nothing left to serve is removed; when the status can't be read it stays.
    auto status = gateway.run({"status", "--json"});
    // Both conditions are needed: a failed read says nothing about the remaining connections, so
    // it must not lead to an uninstall.
    if (status && !has_connections(*status)) {
      auto removed = gateway.run({"service", "uninstall", "--json"});
      if (!removed) return removed;
    }
  }
  return status_after(gateway, installed);
}

Result<Json> keep_gateway_running(const GatewayRunner& gateway, bool installed) {
  // Refused before the sidecar runs, so a copy that isn't installed doesn't register itself as the
  // service.
  if (!installed) return Error{kInstalledCopyRefusal};
  auto service = gateway.run({"service", "install", "--json"});
  if (!service) return service;
  return status_after(gateway, installed);
}

Result<Json> claude_where(const GatewayRunner& gateway, const std::optional<std::string>& choice,
                          const std::optional<std::string>& distro, bool quick) {
  return gateway.run(claude_where_args(choice, distro, quick));
}

void store_status_for_tray(window::App& app, const Json& status) { tray::set_gateway_status(app, status); }

void register_gateway_commands(commands::CommandRegistry& registry) {
  using commands::Invocation;
  using commands::Reply;

  // Answers a status-object result, storing a successful one for the tray first.
  auto answer_status = [](Invocation& call, Result<Json> status) -> Reply {
    // A failure goes to the page as it is and leaves the status last stored for the tray in place.
    if (!status) return status;
    store_status_for_tray(call.app, *status);
    return status_for_pages(*status);
  };

  // The handlers capture answer_status by value because they run after this function has returned
  // and its locals are gone.
  registry.add_async("gateway_status", [answer_status](Invocation& call) -> Reply {
    Result<Json> status = commands::run_blocking([] { return gateway_status_json(); });
    return answer_status(call, std::move(status));
  });

  registry.add_async("gateway_connect", [answer_status](Invocation& call) -> Reply {
    auto server = call.arg<std::string>("server");
    auto token = call.arg<std::string>("token");
    // Checked before run_blocking, so a bad address or token costs no sidecar run.
    if (auto refusal = check_connect_args(server, token)) return Error{*refusal};
    auto status = commands::run_blocking(
        [&] { return connect_gateway(default_gateway(), startup::installed_copy(), server, token); });
    return answer_status(call, std::move(status));
  });

  registry.add_async("gateway_disconnect", [answer_status](Invocation& call) -> Reply {
    auto token = call.arg<std::optional<std::string>>("token");
    auto server = call.arg<std::optional<std::string>>("server");
    auto target = choose_disconnect_target(token, server);
    if (!target) return Error{target.error()};
    // Capturing locals by reference works because run_blocking hands back the finished result, so
    // they are still alive while the work runs.
    auto status = commands::run_blocking(
        [&] { return disconnect_gateway(default_gateway(), startup::installed_copy(), *target); });
    return answer_status(call, std::move(status));
  });

  registry.add_async("gateway_keep_running", [answer_status](Invocation& call) -> Reply {
    auto status =
        commands::run_blocking([] { return keep_gateway_running(default_gateway(), startup::installed_copy()); });
    return answer_status(call, std::move(status));
  });

  registry.add_async("gateway_claude_where", [](Invocation& call) -> Reply {
    auto choice = call.arg<std::optional<std::string>>("choice");
    auto distro = call.arg<std::optional<std::string>>("distro");
    auto quick = call.arg<bool>("quick");
    if (auto refusal = check_claude_where_args(choice, distro)) return Error{*refusal};
    // This answer describes where Claude runs and isn't a gateway status, so it bypasses
    // answer_status and leaves the tray's stored status alone.
    auto answer = commands::run_blocking([&] { return claude_where(default_gateway(), choice, distro, quick); });
    if (!answer) return answer;
    return claude_where_for_pages(*answer);
  });
}

}  // namespace qv::gateway
