/*
 * Checks WorkAreaForDesktop, which picks one desktop's area from a flat list of x, y, width,
 * height quadruples and writes it as left, top, right, bottom. It returns whether it could. The
 * table covers the fallback to the first area, malformed lists, and values that do not fit 32-bit
 * coordinates.
 */
#include "overlay/work_area_x11.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each case starts its output here, so a false result must leave all four fields unchanged.
const OverlayRect kUntouched = {-1, -1, -1, -1};

TEST(WorkAreaForDesktop, Table) {
  // The last quadruple 60, 40, 1860, 1040 gives right 60 + 1860 = 1920 and bottom 40 + 1040 =
  // 1080.
  const std::vector<long> fourDesktops = {0, 0, 1920, 1040, 0,  0,  1920, 1080,
                                          0, 0, 1820, 1080, 60, 40, 1860, 1040};
  const struct {
    const char* why;
    std::vector<long> values;
    long desktop;
    bool known;
    OverlayRect area;
  } cases[] = {
      {"a bottom panel on the only desktop", {0, 0, 1920, 1040}, 0, true, {0, 0, 1920, 1040}},
      {"no current desktop published: the first area",
       {0, 0, 1920, 1040},
       -1,
       true,
       {0, 0, 1920, 1040}},
      {"the current desktop's own area, not the first", fourDesktops, 1, true, {0, 0, 1920, 1080}},
      {"the last desktop, with an offset origin", fourDesktops, 3, true, {60, 40, 1920, 1080}},
      {"one area for every desktop: the first", {0, 0, 1920, 1040}, 2, true, {0, 0, 1920, 1040}},
      {"a desktop past the list: the first", fourDesktops, 4, true, {0, 0, 1920, 1040}},
      {"an area cut short", {0, 0, 1920}, 0, false, kUntouched},
      {"no values", {}, 0, false, kUntouched},
      {"an empty width", {0, 0, 0, 1040}, 0, false, kUntouched},
      {"an empty height", {0, 0, 1920, 0}, 0, false, kUntouched},
      {"the high bits of each long are not part of the value",
       {0, 0, 0x100000780L, 0x100000410L},
       0,
       true,
       {0, 0, 1920, 1040}},
      {"past the int32 range", {0x7FFFFFFF, 0, 10, 1040}, 0, false, kUntouched},
      {"an origin near 2^32", {0xFFFFFFF0L, 0, 1920, 1040}, 0, false, kUntouched},
  };
  for (const auto& c : cases) {
    OverlayRect area = kUntouched;
    // An empty list is passed as null, so a zero count must need no buffer.
    const long* values = c.values.empty() ? nullptr : c.values.data();
    EXPECT_EQ(WorkAreaForDesktop(values, c.values.size(), c.desktop, &area), c.known) << c.why;
    EXPECT_EQ(area.left, c.area.left) << c.why;
    EXPECT_EQ(area.top, c.area.top) << c.why;
    EXPECT_EQ(area.right, c.area.right) << c.why;
    EXPECT_EQ(area.bottom, c.area.bottom) << c.why;
  }
}

}  // namespace
