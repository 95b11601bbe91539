/*
 * Works out the tray panel's position and height in logical pixels from the icon and the monitor's
 * work area. Both placing functions build an Anchor, which placed_at turns into a height that fits
 * and then a position; the anchor is returned as well, so the panel can be placed again when its
 * height changes.
 */
#include "tray/placement.h"

#include <algorithm>

namespace qv::tray {

namespace {

Anchor with_area(Anchor anchor, const window::Rect& area) {
  anchor.areaTop = area.y;
  anchor.areaBottom = area.y + area.height;
  return anchor;
}

PanelPlacement placed_at(const Anchor& anchor, double height) {
  // The height comes first, since a panel above the icon starts at a y that depends on it.
  const double fitted = fit_panel_height(anchor, height);
  return {reposition_for_height(anchor, fitted), fitted, anchor};
}

}  // namespace

PanelPlacement place_panel(const window::Rect& icon, double height, const std::optional<window::Rect>& area) {
  double x = std::max(icon.x + icon.width / 2 - kPanelHalfWidth, kPanelMargin);
  const double belowY = icon.y + icon.height + kPanelGap;
  Anchor anchor{x, icon.y, belowY, false};
  if (area) {
    // The left limit is applied last, so it wins in a narrow area. With an area 1920 wide from 0,
    // x is at most 1532.
    x = std::min(x, area->x + area->width - kPanelWidth - kPanelMargin);
    x = std::max(x, area->x + kPanelMargin);
    anchor = with_area(Anchor{x, icon.y, belowY, false}, *area);
    // Needs the area's edges already in the anchor. An icon at y 1056, 24 high, gives belowY 1084,
    // past a bottom of 1080, so the panel goes above.
    anchor.above = belowY + fit_panel_height(anchor, height) > anchor.areaBottom;
  }
  return placed_at(anchor, height);
}

PanelPlacement place_panel_in_corner(double height, const window::Rect& area) {
  const double x = std::max(area.x + area.width - kPanelWidth - kPanelMargin, area.x + kPanelMargin);
  const double y = area.y + kPanelMargin;
  return placed_at(with_area(Anchor{x, y - kPanelGap, y, false}, area), height);
}

std::optional<window::Rect> work_area_for(const std::vector<window::Monitor>& monitors, window::Position point) {
  const window::Monitor* chosen = nullptr;
  for (const auto& m : monitors) {
    // Right and bottom edges are excluded, so a point on a shared border belongs to one monitor.
    if (point.x >= m.bounds.x && point.x < m.bounds.x + m.bounds.width && point.y >= m.bounds.y &&
        point.y < m.bounds.y + m.bounds.height) {
      chosen = &m;
      break;
    }
  }
  if (!chosen && !monitors.empty()) chosen = &monitors.front();
  if (!chosen) return std::nullopt;
  const double scale = chosen->scale > 0 ? chosen->scale : 1;
  const auto& a = chosen->work_area;
  return window::Rect{a.x / scale, a.y / scale, a.width / scale, a.height / scale};
}

double clamp_panel_height(double height) { return std::clamp(height, kPanelMinHeight, kPanelMaxHeight); }

double fit_panel_height(const Anchor& anchor, double height) {
  // An area 600 high allows 584, and the result may fall below kPanelMinHeight.
  return std::max(0.0, std::min(height, anchor.areaBottom - anchor.areaTop - 2 * kPanelMargin));
}

window::Position reposition_for_height(const Anchor& anchor, double height) {
  double y = anchor.above ? anchor.iconTop - height - kPanelGap : anchor.belowY;
  y = std::min(y, anchor.areaBottom - kPanelMargin - height);
  // Applied last, so the top margin wins if both can't be kept.
  y = std::max(y, anchor.areaTop + kPanelMargin);
  return {anchor.x, y};
}

}  // namespace qv::tray
