/*
 * Chooses where a huddle window opens and how large it is, in logical pixels. The remembered place
 * wins if it can still be reached on a monitor; otherwise the window goes by the main window's top
 * right corner, or by the work area's when there is no main window to go by. The results leave
 * through one final bounds check. Monitor areas must first be converted by logical_work_areas, so
 * that they share a unit with the geometry.
 */
#include "huddle_window/placement.h"

#include <algorithm>
#include <cmath>

namespace qv::huddle {

namespace {

double bounded(double value, double low, double high) {
  // std::clamp would hand a NaN back unchanged, because its comparisons are all false.
  if (std::isnan(value)) return low;
  return std::clamp(value, low, high);
}

window::Size clamp_to(window::Size size, const window::Rect& area) {
  // The area is raised to the minimum first, so the minimum wins on a tiny monitor: with a minimum
  // of 300, an area 200 wide gives 300.
  return {std::max(std::min(size.width, std::max(area.width, kMinimumSize.width)), kMinimumSize.width),
          std::max(std::min(size.height, std::max(area.height, kMinimumSize.height)), kMinimumSize.height)};
}

// The last guard before the shell turns the numbers into whole pixels.
Placement sane(Placement placement) {
  placement.size.width = bounded(placement.size.width, kMinimumSize.width, kLargestCoordinate);
  placement.size.height = bounded(placement.size.height, kMinimumSize.height, kLargestCoordinate);
  placement.position.x = bounded(placement.position.x, -kLargestCoordinate, kLargestCoordinate);
  placement.position.y = bounded(placement.position.y, -kLargestCoordinate, kLargestCoordinate);
  return placement;
}

}  // namespace

bool contains(const window::Rect& area, double px, double py) {
  // The right and bottom edges are excluded, so a point on the border of two adjoining monitors
  // belongs to one of them: x 1920 is outside 0 to 1920 and inside the next.
  return area.x <= px && px < area.x + area.width && area.y <= py && py < area.y + area.height;
}

Placement place_huddle(const std::optional<Geometry>& remembered, const std::vector<window::Rect>& work_areas,
                       const std::optional<window::Rect>& reference) {
  // The remembered size is used even when the remembered place is not.
  const window::Size wanted = remembered ? window::Size{remembered->width, remembered->height} : kDefaultSize;

  // 1. The remembered place, when its title bar still lies on a monitor.
  if (remembered && !work_areas.empty()) {
    // The probe is the middle of the top strip: x 100 and width 400 give px 300. A window partly
    // off the screen keeps its place as long as this point is on a monitor.
    const double px = remembered->x + remembered->width / 2;
    const double py = remembered->y + kProbeDrop;
    for (const window::Rect& area : work_areas) {
      if (contains(area, px, py)) return sane({{remembered->x, remembered->y}, clamp_to(wanted, area)});
    }
  }

  // 3. Nowhere to measure against.
  if (work_areas.empty()) {
    return sane({kPlaceWithoutMonitors,
                 {std::max(wanted.width, kMinimumSize.width), std::max(wanted.height, kMinimumSize.height)}});
  }

  // 4. The monitor under the main window's centre, else the first one.
  const window::Rect* area = &work_areas.front();
  if (reference) {
    const double cx = reference->x + reference->width / 2;
    const double cy = reference->y + reference->height / 2;
    for (const window::Rect& candidate : work_areas) {
      if (contains(candidate, cx, cy)) {
        area = &candidate;
        break;
      }
    }
  }

  // 5.-7. Beside the anchor's top right corner, pushed back inside the work area.
  const window::Size size = clamp_to(wanted, *area);
  const double anchor_right = reference ? reference->x + reference->width : area->x + area->width;
  const double anchor_top = reference ? reference->y : area->y;
  // The inner min keeps the right edge inside, and the outer max lets the left edge win if the
  // window is wider than the area. With an area from 0 to 1920, width 400, an anchor at 2000 and
  // an inset of 20, 1580 is cut to 1520.
  const double x = std::max(std::min(anchor_right - size.width - kRightInset, area->x + area->width - size.width), area->x);
  const double y = std::max(std::min(anchor_top + kTopOffset, area->y + area->height - size.height), area->y);
  return sane({{x, y}, size});
}

std::vector<window::Rect> logical_work_areas(const std::vector<window::Monitor>& monitors) {
  std::vector<window::Rect> areas;
  for (const window::Monitor& monitor : monitors) {
    // An unusable scale counts as 1, which avoids dividing by zero. The order of the monitors is
    // kept, as place_huddle falls back to the first.
    const double scale = monitor.scale > 0 && std::isfinite(monitor.scale) ? monitor.scale : 1.0;
    const window::Rect& a = monitor.work_area;
    areas.push_back({a.x / scale, a.y / scale, a.width / scale, a.height / scale});
  }
  return areas;
}

}  // namespace qv::huddle
