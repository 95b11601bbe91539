/*
 * Works out whether the program must stop because it runs as root with the web engine's sandbox
 * still on. The process's facts are gathered separately from the decision, so the decision depends
 * on nothing but its argument.
 */
#include "app/sandbox_check.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace qv::startup {

namespace {

bool has_no_sandbox_flag(const std::string& flags) {
  std::istringstream words(flags);
  std::string word;
  while (words >> word) {
    // Whole words are compared: "--no-sandbox" among other flags counts, "--no-sandbox-x" doesn't.
    if (word == "--no-sandbox") return true;
  }
  return false;
}

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  // Unset and empty stay distinct, because the refusal check asks whether the sandbox variable
  // exists, not what it holds.
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<std::string> root_sandbox_refusal(const SandboxInputs& inputs) {
  if (!inputs.root) return std::nullopt;
  // The engine switches its sandbox off when the variable is set at all, whatever its value.
  if (inputs.disable_sandbox) return std::nullopt;
  if (inputs.chromium_flags && has_no_sandbox_flag(*inputs.chromium_flags)) return std::nullopt;
  return std::string(
      "Quorvane: Quorvane can't open its window as root while the web engine's sandbox is on; "
      "run it as a normal user, or set QTWEBENGINE_DISABLE_SANDBOX=1 to switch the sandbox off.");
}

SandboxInputs current_sandbox_inputs() {
  SandboxInputs inputs;
  // The effective id is what counts, so a program started by a normal user but running with root's
  // rights is root here.
  inputs.root = ::geteuid() == 0;
  inputs.disable_sandbox = env("QTWEBENGINE_DISABLE_SANDBOX");
  inputs.chromium_flags = env("QTWEBENGINE_CHROMIUM_FLAGS");
  return inputs;
}

}  // namespace qv::startup
