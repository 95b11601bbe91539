#pragma once
// The WSL distributions held running while the app runs: one idle child per distribution.
// Persisted as the list of names in "wsl-keepalive.json"; registered empty at start.

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace qv::platform {
class ChildProcess;
}

namespace qv::wsl {

struct Holds {
  Holds();
  ~Holds();  // defined where ChildProcess is complete
  Holds(const Holds&) = delete;
  Holds& operator=(const Holds&) = delete;

  // One lock for the whole map; a hold or release step keeps it for its whole step.
  std::mutex lock;
  std::map<std::string, std::unique_ptr<platform::ChildProcess>> children;
};

}  // namespace qv::wsl
