#include "gateway/gateway_service.h"

#include <iostream>
#include <thread>

#include "gateway/gateway_commands.h"
#include "app/installed_copy.h"
#include "gateway/tool_search_path.h"

namespace qv::gateway {
namespace {

// The program the service runs: the first of these keys holding a string.
std::optional<std::string> service_program(const Json& service) {
  for (const char* key : {"binary", "program", "execPath", "path"}) {
    auto it = service.find(key);
    if (it != service.end() && it->is_string()) return it->get<std::string>();
  }
  return std::nullopt;
}

bool is_true(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

void refresh_gateway_service_with(const GatewayRunner& gateway, bool installed, bool version_changed,
                                  std::ostream& diagnostics) {
  if (!installed) {
    diagnostics << kNotInstalledCopyNotice << '\n' << std::flush;
    return;
  }
  auto own_path = gateway.exe_path();
  if (!own_path) return;

  auto status = gateway.run({"status", "--json"});
  if (!status || !has_connections(*status)) return;

  auto service = gateway.run({"service", "status", "--json"});
  if (!service || !service->is_object()) return;
  if (!is_true(*service, "installed")) return;

  auto program = service_program(*service);
  bool reinstall = !is_true(*service, "running") || (program && !linux_paths_equal(*program, *own_path)) ||
                   version_changed;
  if (!reinstall) return;

  auto done = gateway.run({"service", "install", "--json"});
  if (!done) diagnostics << "Quorvane: couldn't refresh the gateway service: " << done.error() << '\n' << std::flush;
}

void refresh_gateway_service(bool version_changed) {
  refresh_gateway_service_with(default_gateway(), startup::installed_copy(), version_changed, std::cerr);
}

void refresh_gateway_service_thread(bool version_changed) {
  std::thread([version_changed] { refresh_gateway_service(version_changed); }).detach();
}

}  // namespace qv::gateway
