// A tray over the recording window shell and a keep-awake world of fakes. Threads the tray would
// start are collected instead, so a test runs them when it chooses.
#pragma once

#include <deque>
#include <functional>
#include <sstream>

#include "keep_awake_test_support.h"
#include "tray/tray.h"
#include "window/fake_shell.h"

namespace qv::tray::testing {

struct TrayWorld {
  keep_awake::testing::World keepAwake;
  std::shared_ptr<window::FakeShell> shell = std::make_shared<window::FakeShell>();
  std::shared_ptr<TrayState> tray = std::make_shared<TrayState>();
  std::mutex tasksLock;
  std::deque<std::function<void()>> tasks;
  std::vector<std::vector<std::string>> gatewayRuns;
  std::function<Result<Json>(const std::vector<std::string>&)> gatewayAnswer = [](const auto&) {
    return Result<Json>(Json::object());
  };
  Json gatewayStatus = Json{{"available", false}};
  bool gatewayPresent = true;
  bool installedCopy = false;

  TrayWorld() {
    auto hooks = std::make_shared<TrayHooks>();
    hooks->spawn = [this](std::function<void()> work) {
      std::lock_guard lock(tasksLock);
      tasks.push_back(std::move(work));
    };
    hooks->hideDelay = std::chrono::milliseconds(0);
    hooks->gateway.run = [this](const std::vector<std::string>& args) {
      gatewayRuns.push_back(args);
      return gatewayAnswer(args);
    };
    hooks->gateway.status = [this] { return gatewayStatus; };
    hooks->gateway.program_exists = [this] { return gatewayPresent; };
    hooks->gateway.installed_copy = [this] { return installedCopy; };
    tray->hooks = hooks;
  }

  TrayContext ctx() const { return TrayContext{shell, tray, keepAwake.state}; }

  std::size_t pending_tasks() {
    std::lock_guard lock(tasksLock);
    return tasks.size();
  }
  // Runs the oldest collected thread body.
  void run_next_task() {
    std::function<void()> work;
    {
      std::lock_guard lock(tasksLock);
      ASSERT_FALSE(tasks.empty());
      work = std::move(tasks.front());
      tasks.pop_front();
    }
    work();
  }

  // The window "main" as the host core would have built it.
  void add_main_window(bool visible = false) {
    window::WindowOptions options;
    options.label = "main";
    options.visible = visible;
    ASSERT_TRUE(shell->create_window(options).ok());
  }
  void clear_calls() {
    shell->calls.clear();
    shell->emitted.clear();
  }
};

// The menu as lines "<id>|<text>|<on or off>", submenu items indented, separators "---".
inline std::vector<std::string> menu_lines(const std::vector<window::MenuItem>& items, const std::string& indent = "") {
  std::vector<std::string> lines;
  for (const auto& item : items) {
    if (item.kind == window::MenuItem::Kind::Separator) {
      lines.push_back(indent + "---");
    } else if (item.kind == window::MenuItem::Kind::Submenu) {
      lines.push_back(indent + "[" + item.text + "]");
      auto inner = menu_lines(item.children, indent + "  ");
      lines.insert(lines.end(), inner.begin(), inner.end());
    } else {
      lines.push_back(indent + item.id + "|" + item.text + "|" + (item.enabled ? "on" : "off"));
    }
  }
  return lines;
}

}  // namespace qv::tray::testing
