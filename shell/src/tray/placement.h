// Where the tray panel opens: beside the icon, inside the work area of the icon's monitor.
#pragma once

#include <optional>
#include <vector>

#include "tray/tray_state.h"
#include "window/shell.h"

namespace qv::tray {

inline constexpr double kPanelWidth = 380;
inline constexpr double kPanelHalfWidth = 190;
inline constexpr double kPanelMargin = 8;
inline constexpr double kPanelGap = 4;
inline constexpr double kPanelMinHeight = 160;
inline constexpr double kPanelMaxHeight = 900;

struct PanelPlacement {
  window::Position position;  // logical
  double height = 0;          // what fits in the work area
  Anchor anchor;
};

// `icon` and `workArea` in logical pixels; no work area when no monitor is known.
PanelPlacement place_panel(const window::Rect& icon, double height, const std::optional<window::Rect>& workArea);
// At the top right corner of the work area, for when neither the icon nor the cursor is known.
PanelPlacement place_panel_in_corner(double height, const window::Rect& workArea);

// The logical work area of the monitor holding `point` (physical), else of the first (primary)
// monitor, else none.
std::optional<window::Rect> work_area_for(const std::vector<window::Monitor>& monitors, window::Position point);

// The panel's height clamped to 160..900.
double clamp_panel_height(double height);

// The height a panel placed at `anchor` shows: at most the work area's height less the margins.
double fit_panel_height(const Anchor& anchor, double height);

// Where a panel of height `height` goes at `anchor`: beside the icon, moved back inside the work
// area where it would run off its top or bottom.
window::Position reposition_for_height(const Anchor& anchor, double height);

}  // namespace qv::tray
