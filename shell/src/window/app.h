// The application: the window shell, the typed registry of shared state, and the start-up and exit
// hooks. One App exists per process (tests make their own over a FakeShell).
//
// Shared state is registered once, before the event loop runs, in this order: qv::tray::TrayState,
// qv::updates::Pending, qv::keep_awake::KeepAwake, qv::wsl::Holds. Any command, handler or thread
// reads it with `app.state<T>()`. Each state type guards its own parts.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

#include "app/result.h"
#include "window/shell.h"

namespace qv::window {

class App {
 public:
  using SetupHook = std::function<Result<>(App&)>;
  using ExitHook = std::function<void(App&)>;

  // `args` is the process's command line, the program's own path first.
  explicit App(std::shared_ptr<Shell> shell, std::vector<std::string> args = {});
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  Shell& shell() const { return *shell_; }
  const std::shared_ptr<Shell>& shell_ptr() const { return shell_; }
  const std::vector<std::string>& args() const { return args_; }

  // Registers the one value of T; false (and nothing changes) when a T is already registered.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = state_.emplace(std::type_index(typeid(T)), std::static_pointer_cast<void>(value));
    if (inserted) order_.emplace_back(typeid(T));
    return inserted;
  }

  // The registered T, or null when none is registered.
  template <class T>
  std::shared_ptr<T> state() const {
    std::lock_guard lock(mutex_);
    auto it = state_.find(std::type_index(typeid(T)));
    return it == state_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

  // The registered types in registration order.
  std::vector<std::type_index> managed_order() const {
    std::lock_guard lock(mutex_);
    return order_;
  }

  // The start-up steps run once when the event loop is ready; the exit hook once when it ends.
  void set_setup_hook(SetupHook hook) { setup_hook_ = std::move(hook); }
  void set_exit_hook(ExitHook hook) { exit_hook_ = std::move(hook); }
  Result<> run_setup();
  void run_exit();

  // Ends the event loop with this exit code (the exit hook runs).
  void exit(int code) { shell_->exit(code); }
  // Ends the event loop and starts the program again.
  void restart() { shell_->restart(); }

 private:
  std::shared_ptr<Shell> shell_;
  std::vector<std::string> args_;
  mutable std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> state_;
  std::vector<std::type_index> order_;
  SetupHook setup_hook_;
  ExitHook exit_hook_;
  bool setup_ran_ = false;
  bool exit_ran_ = false;
};

}  // namespace qv::window
