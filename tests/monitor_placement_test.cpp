/*
 * Table test of ChooseOverlayArea. Each case passes the monitors with a primary flag each, the
 * work area, whether to follow the pointer, and the pointer itself. The cases expect the primary
 * monitor, or else the first one listed, trimmed to the work area. With the pointer, they expect
 * the monitor holding it, or the primary when it lies on none. They expect the work area itself
 * when no monitor is listed or the only one lies outside it.
 */
#include "overlay/monitor_placement.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The two-monitor layout: 1920 x 1080 on the left, 1366 x 768 on its right, tops aligned.
const OverlayRect kLeft = {0, 0, 1920, 1080};
// Right and bottom are exclusive, so x 1920 is kRight's first column and not kLeft's last. Points
// right of x 1920 and below y 768 lie on no monitor.
const OverlayRect kRight = {1920, 0, 3286, 768};
const OverlayRect kWholeScreen = {0, 0, 3286, 1080};

TEST(ChooseOverlayArea, Table) {
  const struct {
    const char* why;
    std::vector<MonitorArea> monitors;
    OverlayRect workArea;
    bool atPoint;
    OverlayPoint point;
    OverlayRect expected;
  } cases[] = {
      {"the primary monitor, though it is listed second",
       {{kLeft, false}, {kRight, true}},
       kWholeScreen,
       false,
       {0, 0},
       kRight},
      {"no primary: the first monitor",
       {{kLeft, false}, {kRight, false}},
       kWholeScreen,
       false,
       {0, 0},
       kLeft},
      {"a panel's strut along the bottom of the spanning work area trims the monitor",
       {{kLeft, true}, {kRight, false}},
       {0, 0, 3286, 1040},
       false,
       {0, 0},
       {0, 0, 1920, 1040}},
      {"at the pointer: the monitor holding it, not the primary",
       {{kLeft, true}, {kRight, false}},
       kWholeScreen,
       true,
       {2000, 100},
       kRight},
      {"at the pointer on the first column of the second monitor",
       {{kLeft, true}, {kRight, false}},
       kWholeScreen,
       true,
       {1920, 0},
       kRight},
      {"the pointer below the smaller monitor, on none: the primary",
       {{kLeft, false}, {kRight, true}},
       kWholeScreen,
       true,
       {2000, 900},
       kRight},
      {"no monitors (no RandR): the work area", {}, kWholeScreen, true, {2000, 100}, kWholeScreen},
      {"a monitor outside the work area: the work area",
       {{{4000, 0, 5000, 800}, true}},
       kWholeScreen,
       false,
       {0, 0},
       kWholeScreen},
  };
  for (const auto& c : cases) {
    const OverlayRect area = ChooseOverlayArea(c.monitors, c.workArea, c.atPoint, c.point);
    EXPECT_EQ(area.left, c.expected.left) << c.why;
    EXPECT_EQ(area.top, c.expected.top) << c.why;
    EXPECT_EQ(area.right, c.expected.right) << c.why;
    EXPECT_EQ(area.bottom, c.expected.bottom) << c.why;
  }
}

}  // namespace
