#include "overlay/overlay_layout.h"

#include <gtest/gtest.h>

namespace {

const OverlayRect kClient = {0, 0, kOverlayWidth, kOverlayHeight};

void ExpectRect(const OverlayRect& actual, const OverlayRect& expected, const char* why) {
  EXPECT_EQ(actual.left, expected.left) << why;
  EXPECT_EQ(actual.top, expected.top) << why;
  EXPECT_EQ(actual.right, expected.right) << why;
  EXPECT_EQ(actual.bottom, expected.bottom) << why;
}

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
  };
  for (const auto& c : cases) {
    const OverlayPoint corner = PlaceOverlay(c.workArea);
    EXPECT_EQ(corner.x, c.x) << c.why;
    EXPECT_EQ(corner.y, c.y) << c.why;
  }
}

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

TEST(ChooseWorkArea, FailedQueryOnA1280By720ScreenPlacesAt722And552) {
  const OverlayPoint corner = PlaceOverlay(ChooseWorkArea(false, {0, 0, 0, 0}, 1280, 720));
  EXPECT_EQ(corner.x, 722);
  EXPECT_EQ(corner.y, 552);
}

TEST(DecodeMousePoint, Table) {
  const struct {
    const char* why;
    intptr_t lParam;
    int32_t x;
    int32_t y;
  } cases[] = {
      {"x in the low 16 bits, y in the next 16", 448 | (30 << 16), 448, 30},
      {"0xFFFF in the low bits is one pixel left of the window", 0xFFFF, -1, 0},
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
    EXPECT_STREQ(HitTestButtons(kClient, OverlayPoint{c.x, c.y}), c.action) << c.why;
  }
}

TEST(HitTestButtons, ALowWordOf0xFFFFIsLeftOfTheWindowAndHitsNothing) {
  // A release dragged just past the window's left edge, at the buttons' height.
  const OverlayPoint point = DecodeMousePoint(0xFFFF | (60 << 16));
  EXPECT_EQ(point.x, -1);
  EXPECT_EQ(point.y, 60);
  EXPECT_STREQ(HitTestButtons(kClient, point), nullptr);
}

}  // namespace
