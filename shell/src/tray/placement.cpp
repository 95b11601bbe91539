#include "tray/placement.h"

#include <algorithm>

namespace qv::tray {

PanelPlacement place_panel(const window::Rect& icon, double height, const std::optional<window::Rect>& area) {
  double x = std::max(icon.x + icon.width / 2 - kPanelHalfWidth, kPanelMargin);
  const double belowY = icon.y + icon.height + kPanelGap;
  double y = belowY;
  bool above = false;
  if (area) {
    x = std::min(x, area->x + area->width - kPanelWidth - kPanelMargin);
    x = std::max(x, area->x + kPanelMargin);
    if (belowY + height > area->y + area->height) {
      y = std::max(icon.y - height - kPanelGap, area->y + kPanelMargin);
      above = true;
    }
  }
  return {{x, y}, Anchor{x, icon.y, belowY, above}};
}

std::optional<window::Rect> work_area_for(const std::vector<window::Monitor>& monitors, window::Position point) {
  const window::Monitor* chosen = nullptr;
  for (const auto& m : monitors) {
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

window::Position reposition_for_height(const Anchor& anchor, double height) {
  if (anchor.above) return {anchor.x, anchor.iconTop - height - kPanelGap};
  return {anchor.x, anchor.belowY};
}

}  // namespace qv::tray
