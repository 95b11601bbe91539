// Shared by the tests of huddle windows, overlays, opening at login, the app icon and downloads:
// a temporary folder, file helpers, and a command call as the page bridge makes it.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "app/commands.h"
#include "window/app.h"

namespace qv::testing {

inline std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Calls a command as a page in "main" would and answers its one reply.
inline commands::Reply call_command(window::App& app, const commands::CommandRegistry& registry,
                                    const std::string& name, Json args = Json::object()) {
  std::optional<commands::Reply> reply;
  int answers = 0;
  commands::invoke(app, registry,
                   commands::Call{name, "main", commands::Payload(std::move(args)),
                                  [&](commands::Reply r) {
                                    ++answers;
                                    reply.emplace(std::move(r));
                                  },
                                  {}});
  commands::wait_for_async_tasks();
  EXPECT_EQ(answers, 1) << name;
  return reply ? *reply : commands::Reply(Error{"<no answer>"});
}

// Points the per-user folders ($XDG_CONFIG_HOME, $HOME) into a temporary folder for one test
// program, so the host's files land there.
class TemporaryUserFolders {
 public:
  TemporaryUserFolders() {
    ::setenv("XDG_CONFIG_HOME", (root() + "/config").c_str(), 1);
    ::setenv("HOME", (root() + "/home").c_str(), 1);
  }
  std::string root() const { return dir_.path().toStdString(); }
  std::string config() const { return root() + "/config"; }

 private:
  QTemporaryDir dir_;
};

}  // namespace qv::testing
