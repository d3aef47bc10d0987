/*
 * Checks where PlaceTextLine puts a line's left edge and baseline inside a rectangle given as
 * left, top, right, bottom.
 */
#include "overlay/text_placement_x11.h"

#include <gtest/gtest.h>

namespace {

TEST(PlaceTextLine, Table) {
  const struct {
    const char* why;
    OverlayRect rect;
    int32_t advance, ascent, descent;
    bool centred;
    int32_t x, baseline;
  } cases[] = {
      {"a label: left edge, its cell of 18 centred in 22 rows",
       {14, 34, 98, 56},
       60,
       14,
       4,
       false,
       14,
       36 + 14},
      {"an odd leftover row goes below the cell", {14, 58, 98, 84}, 70, 14, 3, false, 14, 62 + 14},
      {"a glyph centred both ways in the confirm button",
       {448, 30, 488, 120},
       20,
       22,
       5,
       true,
       458,
       61 + 22},
      {"an odd advance leaves the extra column on the right",
       {494, 30, 534, 120},
       13,
       22,
       5,
       true,
       507,
       61 + 22},
      {"a label wider than its rectangle still starts at the left edge",
       {14, 34, 98, 56},
       120,
       14,
       4,
       false,
       14,
       50},
  };
  // Rows left over after ascent plus descent split with the smaller half above: 26 rows minus 17
  // leaves 9, so 4 go above, giving a top of 62 and a baseline of 62 + 14; centring splits the
  // columns the same way, so 40 minus 13 leaves 13 on the left.
  for (const auto& c : cases) {
    const OverlayPoint origin = PlaceTextLine(c.rect, c.advance, c.ascent, c.descent, c.centred);
    EXPECT_EQ(origin.x, c.x) << c.why;
    EXPECT_EQ(origin.y, c.baseline) << c.why;
  }
}

}  // namespace
