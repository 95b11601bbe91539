// Test helpers for the agent-computer tests: temporary folders, environment changes undone at the
// end of a test, and the stand-in programs of tests/standins with their call logs.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qv::testing_support {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "qv-agentc-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Sets (or with nothing, unsets) environment variables for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv& set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
    return *this;
  }
  ~ScopedEnv() {
    for (auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

inline void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Copies the stand-in `name` into `dir`, executable.
inline void install_standin(const fs::path& dir, const std::string& name) {
  fs::path from = fs::path(QV_TEST_SOURCE_DIR) / "standins" / name;
  fs::copy_file(from, dir / name, fs::copy_options::overwrite_existing);
  fs::permissions(dir / name, fs::perms::owner_all, fs::perm_options::add);
}

// The stand-in's scenario: bash sourced with the stand-in's arguments in "$@".
inline void write_scenario(const fs::path& dir, const std::string& name, const std::string& bash) {
  write_file(dir / (name + ".sh"), bash);
}

// Each call of a stand-in as its argument list.
inline std::vector<std::vector<std::string>> read_calls(const fs::path& dir, const std::string& name) {
  std::vector<std::vector<std::string>> calls;
  std::istringstream lines(read_file(dir / (name + ".calls")));
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> args;
    std::string arg;
    for (char c : line) {
      if (c == '\x1f') {
        args.push_back(arg);
        arg.clear();
      } else {
        arg += c;
      }
    }
    calls.push_back(args);
  }
  return calls;
}

// Waits (up to half a minute) until a file exists; a test's way of waiting for a detached child.
inline bool wait_for_file(const fs::path& path) {
  for (int i = 0; i < 600; ++i) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Whether a process still runs (a zombie waiting to be collected counts as ended).
inline bool process_alive(pid_t pid) {
  if (::kill(pid, 0) != 0) return false;
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  auto close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'Z';
}

// Waits (up to ten seconds) for a process to end.
inline bool wait_until_gone(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    if (!process_alive(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace qv::testing_support
