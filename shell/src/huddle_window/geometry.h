// A huddle window's remembered place and size, its file form ("huddle-window.json"), and the one
// remembered value all huddle windows share.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qv::huddle {

// Logical pixels: x, y the outer top-left corner (frame included); width, height the inner size.
struct Geometry {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Geometry&) const = default;
};

// {"x":..,"y":..,"width":..,"height":..} without white space; whole numbers keep ".0".
std::string encode_geometry(const Geometry& geometry);

// One JSON value: an object with the four numeric members (any order, others ignored) or an array
// of exactly four numbers x, y, width, height. None for anything else, non-finite numbers included.
std::optional<Geometry> decode_geometry(std::string_view text);

// The remembered geometry: not loaded yet, nothing remembered, or a Geometry. It is loaded once,
// under its lock, by the first caller of `load_once`; every remembered move or resize replaces it.
class RememberedGeometry {
 public:
  using Loader = std::function<std::optional<Geometry>()>;

  // The remembered value, loading it first when that hasn't happened yet.
  std::optional<Geometry> load_once(const Loader& load);
  // Remembers a new place and size.
  void remember(const Geometry& geometry);
  // The remembered value; none when nothing is remembered or it was never loaded.
  std::optional<Geometry> current() const;
  bool loaded() const;

 private:
  mutable std::mutex mutex_;
  bool loaded_ = false;
  std::optional<Geometry> value_;
};

}  // namespace qv::huddle
