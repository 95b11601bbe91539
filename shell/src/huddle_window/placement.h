// Where a new huddle window opens and how big it is, from the remembered geometry, the monitors'
// work areas and the main window. Everything here is logical pixels.
#pragma once

#include <optional>
#include <vector>

#include "huddle_window/geometry.h"
#include "window/shell.h"

namespace qv::huddle {

inline constexpr window::Size kDefaultSize{760, 540};
inline constexpr window::Size kMinimumSize{380, 300};
// Beside the reference: the right edge this far in from its right edge, the top this far below its top.
inline constexpr double kRightInset = 40;
inline constexpr double kTopOffset = 72;
// Half the remembered width to the right of x, this far below y: where the title bar was grabbed.
inline constexpr double kProbeDrop = 12;
inline constexpr window::Position kPlaceWithoutMonitors{120, 120};
// No window is placed or sized beyond this, so the numbers stay sane as whole pixels.
inline constexpr double kLargestCoordinate = 1'000'000;

struct Placement {
  window::Position position;  // outer top-left
  window::Size size;          // inner
  bool operator==(const Placement&) const = default;
};

// A work area contains a point when x <= px < x + width and y <= py < y + height.
bool contains(const window::Rect& area, double px, double py);

// `work_areas`: the monitors' work areas in their order; `reference`: the visible main window's
// outer rectangle, if any.
Placement place_huddle(const std::optional<Geometry>& remembered, const std::vector<window::Rect>& work_areas,
                       const std::optional<window::Rect>& reference);

// The monitors' work areas in logical pixels (each divided by its own monitor's scale).
std::vector<window::Rect> logical_work_areas(const std::vector<window::Monitor>& monitors);

}  // namespace qv::huddle
