// The web engine refuses to start as root while its sandbox is on, and then no window ever opens.
// The program checks first and says why, instead of running on without a window.
#pragma once

#include <optional>
#include <string>

namespace qv::startup {

struct SandboxInputs {
  bool root = false;                              // effective user id 0
  std::optional<std::string> disable_sandbox;     // QTWEBENGINE_DISABLE_SANDBOX
  std::optional<std::string> chromium_flags;      // QTWEBENGINE_CHROMIUM_FLAGS
};

// The sentence the program stops with when it runs as root with the sandbox on, else nothing.
std::optional<std::string> root_sandbox_refusal(const SandboxInputs& inputs);

// The inputs of this process.
SandboxInputs current_sandbox_inputs();

}  // namespace qv::startup
