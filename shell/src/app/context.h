// The application context: the built-in configuration assembled with the embedded assets, once per
// process, on a thread of its own with an 8 MiB stack.
#pragma once

#include <string>
#include <variant>

#include "assets.h"
#include "config.h"
#include "app/result.h"

namespace qv::startup {

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  config::WindowEntry main_window;
  const assets::AssetTable* assets = nullptr;
  std::string update_feed;
};

// Assembles the context; throws when the built-in configuration or assets are unusable.
AppContext generate_context(const assets::AssetTable& table);

inline constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

struct ContextFailure {
  enum class Kind { ThreadNotStarted, Failed } kind;
  std::string message;
};

// Runs generate_context on the named thread "generated context creation" with an 8 MiB stack and
// waits for it.
std::variant<AppContext, ContextFailure> generate_context_on_thread(const assets::AssetTable& table);

}  // namespace qv::startup
