/*
 * Table tests of the overlay's layout arithmetic, all pure functions of rectangles, points and a
 * DPI. They cover where the two buttons sit in a client area and where the window's corner goes in
 * a work area. They also cover which DPI and work area are used, how a mouse message's lParam
 * becomes a point, which button a release hits, and how each measure scales from the 96-DPI
 * layout. Rectangles are half-open: right and bottom are the first column and row outside.
 */
#include "overlay/overlay_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The 540 x 150 client area, which the calls that take no DPI lay out at its 96-DPI measures.
const OverlayRect kClient = {0, 0, kOverlayWidth, kOverlayHeight};

// Compares edge by edge, so a failure names the differing edge and the case.
void ExpectRect(const OverlayRect& actual, const OverlayRect& expected, const char* why) {
  EXPECT_EQ(actual.left, expected.left) << why;
  EXPECT_EQ(actual.top, expected.top) << why;
  EXPECT_EQ(actual.right, expected.right) << why;
  EXPECT_EQ(actual.bottom, expected.bottom) << why;
}

// Buttons are anchored to the right and bottom edges. In the 600 x 200 case, cancel's right is 600
// - 6 = 594 and its left 594 - 40 = 554; confirm runs from 508 to 548 after a 6-pixel gap. Both
// bottoms are 200 - 30 = 170, and the top stays at 30.
TEST(ComputeButtonRects, Table) {
  const struct {
    const char* why;
    OverlayRect client;
    OverlayRect confirm;
    OverlayRect cancel;
  } cases[] = {
      {"the overlay's own client area", kClient, {448, 30, 488, 120}, {494, 30, 534, 120}},
      {"follows the right and bottom edges",
       {0, 0, 600, 200},
       {508, 30, 548, 170},
       {554, 30, 594, 170}},
  };
  for (const auto& c : cases) {
    const ButtonRects rects = ComputeButtonRects(c.client);
    ExpectRect(rects.confirm, c.confirm, c.why);
    ExpectRect(rects.cancel, c.cancel, c.why);
  }
}

// The corner keeps an 18-pixel margin to the right and bottom edges: x = 1920 - 540 - 18 = 1362
// and y = 1040 - 150 - 18 = 872. Where that falls left of or above the work area, the corner is
// pinned to its left or top edge, as 500 - 558 = -58 gives 0.
TEST(PlaceOverlay, Table) {
  const struct {
    const char* why;
    OverlayRect workArea;
    int32_t x;
    int32_t y;
  } cases[] = {
      {"taskbar at the bottom: 18 pixels from the right and bottom", {0, 0, 1920, 1040}, 1362, 872},
      {"taskbar on the left does not move the window", {60, 0, 1920, 1040}, 1362, 872},
      {"taskbar at the top does not move the window", {0, 40, 1920, 1080}, 1362, 912},
      {"too narrow: pinned to the left edge, runs past the right", {0, 0, 500, 1040}, 0, 872},
      {"too narrow with an offset: pinned to that left edge", {60, 0, 500, 1040}, 60, 872},
      {"too low: pinned to the top edge", {0, 40, 1920, 150}, 1362, 40},
      {"the whole-screen fallback of a 1280 x 720 screen", {0, 0, 1280, 720}, 722, 552},
  };
  // Without a DPI, the 96-DPI corner is expected, the same one PlaceOverlay gives at 96 in the
  // scaled test.
  for (const auto& c : cases) {
    const OverlayPoint corner = PlaceOverlay(c.workArea);
    EXPECT_EQ(corner.x, c.x) << c.why;
    EXPECT_EQ(corner.y, c.y) << c.why;
  }
}

// A known window DPI wins over the system's, and 0 falls back to the system's. At 144 the 810 x
// 225 window plus its 27-pixel margin (18 x 1.5) puts the corner at 1920 - 837 and 1040 - 252.
TEST(PlaceOverlayForDpi, Table) {
  const OverlayRect workArea = {0, 0, 1920, 1040};
  const struct {
    const char* why;
    int32_t systemDpi;
    int32_t windowDpi;
    OverlayPlacement expected;
  } cases[] = {
      {"both at 100 %", 96, 96, {{1920 - 558, 1040 - 168}, {540, 150}, 96}},
      {"the monitor's scale raised to 150 % since sign-in: the monitor's wins",
       96,
       144,
       {{1920 - 837, 1040 - 252}, {810, 225}, 144}},
      {"signed in at 150 %, the monitor now at 100 %", 144, 96, {{1362, 872}, {540, 150}, 96}},
      {"the window's DPI unknown: the system's",
       120,
       0,
       {{1920 - 698, 1040 - 210}, {675, 188}, 120}},
  };
  for (const auto& c : cases) {
    const OverlayPlacement place = PlaceOverlayForDpi(workArea, c.systemDpi, c.windowDpi);
    EXPECT_EQ(place.corner.x, c.expected.corner.x) << c.why;
    EXPECT_EQ(place.corner.y, c.expected.corner.y) << c.why;
    EXPECT_EQ(place.size.width, c.expected.size.width) << c.why;
    EXPECT_EQ(place.size.height, c.expected.size.height) << c.why;
    EXPECT_EQ(place.dpi, c.expected.dpi) << c.why;
  }
}

// ChooseWorkArea takes the query's success flag, its result, and the screen's width and height. On
// failure the result is ignored whatever it holds, and the area is the whole screen from the
// origin.
TEST(ChooseWorkArea, Table) {
  const struct {
    const char* why;
    bool known;
    OverlayRect workArea;  // what the query left behind
    OverlayRect expected;
  } cases[] = {
      {"a known work area is used as it is, not the screen",
       true,
       {60, 0, 1920, 1040},
       {60, 0, 1920, 1040}},
      {"a failed query falls back to the whole screen",
       false,
       {60, 0, 1920, 1040},
       {0, 0, 1280, 720}},
  };
  for (const auto& c : cases) {
    ExpectRect(ChooseWorkArea(c.known, c.workArea, 1280, 720), c.expected, c.why);
  }
}

// x comes from bits 0 to 15 and y from bits 16 to 31, each read as a signed 16-bit value. So
// 0xFFFF decodes as -1 and 0x7FFF as 32767, and higher bits play no part.
TEST(DecodeMousePoint, Table) {
  const struct {
    const char* why;
    intptr_t lParam;
    int32_t x;
    int32_t y;
  } cases[] = {
      {"x in the low 16 bits, y in the next 16", 448 | (30 << 16), 448, 30},
      {"0xFFFF in the low bits is one pixel left of the window", 0xFFFF, -1, 0},
      {"a release dragged just past the left edge, at the buttons' height", 0xFFFF | (60 << 16), -1,
       60},
      {"0xFFFF in the next bits is one pixel above it", static_cast<intptr_t>(0xFFFF0000u), 0, -1},
      {"the largest positive coordinates stay positive", 0x7FFF7FFF, 32767, 32767},
      {"bits beyond the 32 are ignored; a negative lParam too", -1, -1, -1},
  };
  for (const auto& c : cases) {
    const OverlayPoint point = DecodeMousePoint(c.lParam);
    EXPECT_EQ(point.x, c.x) << c.why;
    EXPECT_EQ(point.y, c.y) << c.why;
  }
}

// Hits follow the half-open button rectangles: 487 and 119 are confirm's last column and row, and
// 488 is already in the 6-pixel gap. A null action means no button was hit.
TEST(HitTestButtons, ReleasesInThe540By150ClientArea) {
  const struct {
    const char* why;
    int32_t x;
    int32_t y;
    const char* action;  // null: nothing is reported
  } cases[] = {
      {"confirm's top-left corner is inside", 448, 30, "STOP"},
      {"confirm's last pixel is inside", 487, 119, "STOP"},
      {"confirm's right edge is outside, in the gap", 488, 60, nullptr},
      {"the gap between the buttons", 490, 60, nullptr},
      {"cancel's top-left corner is inside", 494, 30, "CANCEL"},
      {"cancel's last pixel is inside", 533, 119, "CANCEL"},
      {"cancel's right edge is outside, in the right margin", 534, 60, nullptr},
      {"the strip below the buttons", 500, 120, nullptr},
      {"the strip above the buttons", 500, 29, nullptr},
      {"the waveform", 200, 75, nullptr},
      {"left of the window", -1, 60, nullptr},
  };
  for (const auto& c : cases) {
    // EXPECT_STREQ counts two null pointers as equal, so a case expecting no action passes only
    // when null comes back.
    EXPECT_STREQ(HitTestButtons(kClient, OverlayPoint{c.x, c.y}), c.action) << c.why;
  }
}

// The whole layout at the common display scales, 100 %, 125 %, 150 % and 200 %: every measure
// of the 96-DPI layout times DPI / 96, halves rounded away from zero.
TEST(OverlayLayout, ScaledToTheWindowsDpi) {
  // At 144 DPI each 96-DPI measure is multiplied by 1.5. In the 810-wide client a 9-pixel right
  // margin puts cancel at 741 to 801, and a 9-pixel gap with 60-pixel widths puts confirm at 672
  // to 732. The 30-pixel strips become 45, so the buttons end at 225 - 45 = 180; font heights
  // -22.5 and -34.5 round to -23 and -35.
  const struct {
    int32_t dpi;
    OverlaySize size;
    OverlayPoint corner;  // in a 1920 x 1040 work area
    OverlayRect confirm;  // in a client area of the window's size
    OverlayRect cancel;
    OverlayRect firstLabel;
    OverlayRect secondLabel;
    OverlayFontHeights fonts;
  } cases[] = {
      {96,
       {540, 150},
       {1362, 872},
       {448, 30, 488, 120},
       {494, 30, 534, 120},
       {14, 34, 98, 56},
       {14, 58, 98, 84},
       {-15, -23}},
      // 187.5 rounds to 188; insets 697.5 and 210; 57.5, 37.5 and 7.5 round up.
      {120,
       {675, 188},
       {1222, 830},
       {560, 38, 610, 150},
       {617, 38, 667, 150},
       {18, 43, 123, 70},
       {18, 73, 123, 105},
       {-19, -29}},
      // Font heights 22.5 and 34.5 round away from zero.
      {144,
       {810, 225},
       {1083, 788},
       {672, 45, 732, 180},
       {741, 45, 801, 180},
       {21, 51, 147, 84},
       {21, 87, 147, 126},
       {-23, -35}},
      {192,
       {1080, 300},
       {804, 704},
       {896, 60, 976, 240},
       {988, 60, 1068, 240},
       {28, 68, 196, 112},
       {28, 116, 196, 168},
       {-30, -46}},
  };
  for (const auto& c : cases) {
    const std::string why = "at " + std::to_string(c.dpi) + " DPI";
    const OverlaySize size = OverlayWindowSize(c.dpi);
    EXPECT_EQ(size.width, c.size.width) << why;
    EXPECT_EQ(size.height, c.size.height) << why;
    // The margin scales too: at 192 DPI the 1080 x 300 window sits 36 pixels in, at 1920 - 1116 =
    // 804 and 1040 - 336 = 704.
    const OverlayPoint corner = PlaceOverlay({0, 0, 1920, 1040}, c.dpi);
    EXPECT_EQ(corner.x, c.corner.x) << why;
    EXPECT_EQ(corner.y, c.corner.y) << why;
    const ButtonRects buttons = ComputeButtonRects({0, 0, size.width, size.height}, c.dpi);
    ExpectRect(buttons.confirm, c.confirm, ("confirm " + why).c_str());
    ExpectRect(buttons.cancel, c.cancel, ("cancel " + why).c_str());
    const LabelRects labels = ComputeLabelRects(c.dpi);
    ExpectRect(labels.first, c.firstLabel, ("first label " + why).c_str());
    ExpectRect(labels.second, c.secondLabel, ("second label " + why).c_str());
    const OverlayFontHeights fonts = ComputeFontHeights(c.dpi);
    EXPECT_EQ(fonts.label, c.fonts.label) << why;
    EXPECT_EQ(fonts.glyph, c.fonts.glyph) << why;
  }
}

// Pinning uses the scaled size: at 144 DPI the window with its margin needs 837 x 252, more than
// this 740 x 200 work area, so both coordinates clamp to its left and top.
TEST(PlaceOverlay, AScaledWindowTooBigForTheWorkAreaIsPinnedToItsEdges) {
  const OverlayPoint corner = PlaceOverlay({60, 40, 800, 240}, 144);
  EXPECT_EQ(corner.x, 60) << "800 - 837 lies left of the work area";
  EXPECT_EQ(corner.y, 40) << "240 - 252 lies above it";
}

TEST(HitTestButtons, ReleasesInAScaledWindow) {
  const struct {
    const char* why;
    int32_t dpi;
    int32_t x;
    int32_t y;
    const char* action;  // null: nothing is reported
  } cases[] = {
      {"125 %: confirm's centre", 120, 585, 94, "STOP"},
      {"125 %: cancel's centre", 120, 642, 94, "CANCEL"},
      {"125 %: the gap", 120, 613, 94, nullptr},
      {"150 %: confirm's centre", 144, 702, 112, "STOP"},
      {"150 %: cancel's centre", 144, 771, 112, "CANCEL"},
      {"150 %: confirm's top-left corner", 144, 672, 45, "STOP"},
      {"150 %: confirm's last pixel", 144, 731, 179, "STOP"},
      {"150 %: confirm's right edge, in the gap", 144, 732, 100, nullptr},
      {"150 %: the gap's last column", 144, 740, 100, nullptr},
      {"150 %: cancel's top-left corner", 144, 741, 45, "CANCEL"},
      {"150 %: cancel's last pixel", 144, 800, 179, "CANCEL"},
      {"150 %: the right margin", 144, 801, 100, nullptr},
      {"150 %: the strip above", 144, 702, 44, nullptr},
      {"150 %: the strip below", 144, 702, 180, nullptr},
      {"150 %: left of confirm, where the unscaled layout has nothing", 144, 690, 150, "STOP"},
      {"150 %: the waveform", 144, 300, 112, nullptr},
      {"200 %: confirm's centre", 192, 936, 150, "STOP"},
      {"200 %: cancel's centre", 192, 1028, 150, "CANCEL"},
      {"200 %: the gap", 192, 980, 150, nullptr},
  };
  // The x 690 case separates scaled from unscaled hit testing. In an 810-wide client the unscaled
  // measures would start confirm at 810 - (6 + 40 + 6 + 40) = 718, while the scaled confirm starts
  // at 672.
  for (const auto& c : cases) {
    const OverlaySize size = OverlayWindowSize(c.dpi);
    EXPECT_STREQ(HitTestButtons({0, 0, size.width, size.height}, OverlayPoint{c.x, c.y}, c.dpi),
                 c.action)
        << c.why;
  }
}

}  // namespace
