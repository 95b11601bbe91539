// Where a new huddle window opens: the remembered place and size, the monitor under the main
// window, the first monitor, and no monitors; all in logical pixels.
#include <gtest/gtest.h>

#include "huddle_window/placement.h"

namespace qv::huddle {
namespace {

using window::Rect;

// Checks how place_huddle chooses a position and a size from three inputs: the remembered
// geometry, the monitors' work areas and the main window's rectangle. A remembered size is fitted
// to the limits even when its position is given up; the position then falls back to the main
// window, the first monitor or a fixed point, in that order. The last two tests cover what this
// rests on, the conversion of work areas to logical pixels and the edge rule of contains.
const Rect kLeft{0, 0, 1920, 1040};       // the first monitor, taskbar at the bottom
const Rect kRight{1920, 0, 1280, 1000};   // a second one to its right
const Rect kMain{100, 100, 1200, 800};    // the main window on the first monitor

// One row of the table. An empty areas list stands for no monitors, and a reference of nullopt for
// no main window to go by.
struct Case {
  const char* name;
  std::optional<Geometry> remembered;
  std::vector<Rect> areas;
  std::optional<Rect> reference;
  Placement expected;
};

TEST(HuddlePlacement, Table) {
  // The fallback place lies 40 in from the right edge and 72 down: for kMain that is 1300 - 40 -
  // 760 = 500 and 100 + 72 = 172. The probe rows fit a point half the width across and 12 down:
  // 1520 + 400 = 1920 is already outside kLeft, while 1519 + 400 = 1919 is inside.
  const std::vector<Case> cases = {
      {"first window beside the visible main window", std::nullopt, {kLeft, kRight}, kMain, {{500, 172}, {760, 540}}},
      {"no reference: top right of the first monitor", std::nullopt, {kLeft, kRight}, std::nullopt,
       {{1120, 72}, {760, 540}}},
      {"main window on the second monitor", std::nullopt, {kLeft, kRight}, Rect{2000, 50, 1000, 700},
       {{2200, 122}, {760, 540}}},
      {"main window's centre on no monitor: first monitor, pushed inside", std::nullopt, {kLeft, kRight},
       Rect{5000, 5000, 100, 100}, {{1160, 500}, {760, 540}}},
      {"remembered place on the second monitor", Geometry{2100, 50, 900, 600}, {kLeft, kRight}, kMain,
       {{2100, 50}, {900, 600}}},
      {"remembered place partly outside stays where it was", Geometry{1500, 10, 800, 500}, {kLeft}, kMain,
       {{1500, 10}, {800, 500}}},
      {"remembered size larger than the area shrinks", Geometry{10, 10, 3000, 2000}, {kLeft}, kMain,
       {{10, 10}, {1920, 1040}}},
      {"remembered size below the minimum grows", Geometry{10, 10, 100, 100}, {kLeft}, kMain, {{10, 10}, {380, 300}}},
      {"probe on the right edge is outside: size kept, fallback place", Geometry{1520, 10, 800, 400}, {kLeft}, kMain,
       {{460, 172}, {800, 400}}},
      {"probe on the bottom edge is outside", Geometry{100, 1028, 800, 400}, {kLeft}, std::nullopt,
       {{1080, 72}, {800, 400}}},
      {"probe just inside the edge counts", Geometry{1519, 10, 800, 400}, {kLeft}, kMain, {{1519, 10}, {800, 400}}},
      {"remembered monitor unplugged", Geometry{5000, 100, 900, 600}, {kLeft}, std::nullopt, {{980, 72}, {900, 600}}},
      {"no monitors", std::nullopt, {}, kMain, {{120, 120}, {760, 540}}},
      {"no monitors: remembered size raised to the minimum only", Geometry{5, 5, 100, 2000}, {}, std::nullopt,
       {{120, 120}, {380, 2000}}},
      {"area smaller than the minimum: its left and top edges win", std::nullopt, {Rect{0, 0, 300, 200}}, std::nullopt,
       {{0, 0}, {380, 300}}},
      {"monitor left of the first one", std::nullopt, {Rect{-1280, 0, 1280, 1000}}, Rect{-1200, 100, 1000, 700},
       {{-1000, 172}, {760, 540}}},
      {"huge remembered numbers stay sane", Geometry{1e300, 0, 1e300, 1e300}, {}, std::nullopt,
       {{120, 120}, {kLargestCoordinate, kLargestCoordinate}}},
      {"huge remembered place on a real desktop falls back", Geometry{1e300, 1e300, 1e300, 1e300}, {kLeft}, kMain,
       {{0, 0}, {1920, 1040}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Placement got = place_huddle(c.remembered, c.areas, c.reference);
    EXPECT_EQ(got.position, c.expected.position) << got.position.x << ", " << got.position.y;
    EXPECT_EQ(got.size, c.expected.size) << got.size.width << " x " << got.size.height;
  }
}

TEST(HuddlePlacement, WorkAreasInLogicalPixelsPerMonitorScale) {
  const std::vector<window::Monitor> monitors = {
      {"a", {0, 0, 3840, 2160}, {0, 0, 3840, 2080}, 2},
      {"b", {3840, 0, 2400, 1500}, {3840, 60, 2400, 1440}, 1.5},
      {"c", {0, 0, 800, 600}, {0, 0, 800, 600}, 0},  // a scale that can't be right counts as 1
  };
  // The work area, not the full monitor, is divided by the scale: for "b" 3840 / 1.5 = 2560, 60 /
  // 1.5 = 40, 2400 / 1.5 = 1600 and 1440 / 1.5 = 960.
  EXPECT_EQ(logical_work_areas(monitors),
            (std::vector<Rect>{{0, 0, 1920, 1040}, {2560, 40, 1600, 960}, {0, 0, 800, 600}}));
}

// With the right and bottom edges left out, a point at x = 1920 belongs to kRight alone, so two
// monitors side by side never both claim it.
TEST(HuddlePlacement, ContainsExcludesRightAndBottomEdges) {
  EXPECT_TRUE(contains(kLeft, 0, 0));
  EXPECT_TRUE(contains(kLeft, 1919.5, 1039.5));
  EXPECT_FALSE(contains(kLeft, 1920, 10));
  EXPECT_FALSE(contains(kLeft, 10, 1040));
  EXPECT_FALSE(contains(kLeft, -0.5, 10));
}

}  // namespace
}  // namespace qv::huddle
