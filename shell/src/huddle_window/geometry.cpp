/*
 * Converts a window's place and size to and from JSON text and keeps the shared value behind a
 * mutex. Reading accepts an object or a four-element array and gives nothing unless all four
 * numbers are there and finite.
 */
#include "huddle_window/geometry.h"

#include <array>
#include <cmath>

#include "app/result.h"

namespace qv::huddle {

std::string encode_geometry(const Geometry& geometry) {
  Json out = Json::object();
  out["x"] = geometry.x;
  out["y"] = geometry.y;
  out["width"] = geometry.width;
  out["height"] = geometry.height;
  return out.dump();
}

std::optional<Geometry> decode_geometry(std::string_view text) {
  // With exceptions turned off, malformed text gives a discarded value, which is neither object
  // nor array and so ends in the nullopt branch.
  const Json value = Json::parse(text, nullptr, false);
  std::array<const Json*, 4> members{};
  if (value.is_object()) {
    const char* names[] = {"x", "y", "width", "height"};
    for (std::size_t i = 0; i < members.size(); ++i) {
      auto it = value.find(names[i]);
      if (it == value.end()) return std::nullopt;
      members[i] = &*it;
    }
  } else if (value.is_array() && value.size() == 4) {
    for (std::size_t i = 0; i < members.size(); ++i) members[i] = &value[i];
  } else {
    return std::nullopt;
  }
  std::array<double, 4> numbers{};
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (!members[i]->is_number()) return std::nullopt;
    numbers[i] = members[i]->get<double>();
    if (!std::isfinite(numbers[i])) return std::nullopt;
  }
  return Geometry{numbers[0], numbers[1], numbers[2], numbers[3]};
}

std::optional<Geometry> RememberedGeometry::load_once(const Loader& load) {
  // The loader runs with the lock held, so it must not call back into this object.
  std::lock_guard lock(mutex_);
  if (!loaded_) {
    value_ = load ? load() : std::nullopt;
    // Set even when the loader found nothing, so it isn't run again.
    loaded_ = true;
  }
  return value_;
}

void RememberedGeometry::remember(const Geometry& geometry) {
  std::lock_guard lock(mutex_);
  // Marks the value as loaded, so a later load_once can't replace it with an older one.
  loaded_ = true;
  value_ = geometry;
}

std::optional<Geometry> RememberedGeometry::current() const {
  std::lock_guard lock(mutex_);
  return value_;
}

bool RememberedGeometry::loaded() const {
  std::lock_guard lock(mutex_);
  return loaded_;
}

}  // namespace qv::huddle
