/*
 * Holds the shell and arguments and runs each hook at most once.
 */
#include "window/app.h"

namespace qv::window {

App::App(std::shared_ptr<Shell> shell, std::vector<std::string> args)
    : shell_(std::move(shell)), args_(std::move(args)) {}

Result<> App::run_setup() {
  if (setup_ran_) return {};
  // Set before the hook runs, so a nested call returns success at once and a failed setup isn't
  // retried.
  setup_ran_ = true;
  return setup_hook_ ? setup_hook_(*this) : Result<>{};
}

void App::run_exit() {
  if (exit_ran_) return;
  exit_ran_ = true;
  if (exit_hook_) exit_hook_(*this);
}

}  // namespace qv::window
