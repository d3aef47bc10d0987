/*
 * Turns the 96 DPI measures into the window size, button and label rectangles, font heights and a
 * screen position, and decodes mouse points into button actions. Every function is pure
 * arithmetic: ComputeButtonRects feeds both painting and HitTestButtons, and PlaceOverlay with
 * OverlayWindowSize feeds PlaceOverlayForDpi.
 */
#include "overlay/overlay_layout.h"

#include <algorithm>

namespace {

// The window's distance from the work area's right and bottom edges to its own left and top.
constexpr int32_t kRightInset = 558;
// Each inset is the window's 96 DPI size plus 18 (558 = 540 + 18, 168 = 150 + 18), so the window's
// right and bottom edges end 18 pixels inside the work area.
constexpr int32_t kBottomInset = 168;

int32_t SignedLow16(uintptr_t bits) {
  const int32_t value = static_cast<int32_t>(bits & 0xFFFF);
  // Sign-extends 16 bits: 0xFFFE is 65534, which is at least 0x8000, so it becomes -2.
  return value >= 0x8000 ? value - 0x10000 : value;
}

}  // namespace

OverlaySize OverlayWindowSize(int32_t dpi) {
  return OverlaySize{ScaleToDpi(kOverlayWidth, dpi), ScaleToDpi(kOverlayHeight, dpi)};
}

ButtonRects ComputeButtonRects(const OverlayRect& client, int32_t dpi) {
  const int32_t w = client.right;
  const int32_t h = client.bottom;
  const int32_t top = ScaleToDpi(30, dpi);
  const int32_t bottom = h - ScaleToDpi(30, dpi);
  ButtonRects rects;
  // At 96 DPI in a 540 x 150 client, confirm is {448, 30, 488, 120} and cancel is {494, 30, 534,
  // 120}, leaving a 6 pixel gap that hits neither.
  rects.confirm = {w - ScaleToDpi(92, dpi), top, w - ScaleToDpi(52, dpi), bottom};
  rects.cancel = {w - ScaleToDpi(46, dpi), top, w - ScaleToDpi(6, dpi), bottom};
  return rects;
}

LabelRects ComputeLabelRects(int32_t dpi) {
  const int32_t left = ScaleToDpi(14, dpi);
  const int32_t right = ScaleToDpi(98, dpi);
  LabelRects rects;
  rects.first = {left, ScaleToDpi(34, dpi), right, ScaleToDpi(56, dpi)};
  rects.second = {left, ScaleToDpi(58, dpi), right, ScaleToDpi(84, dpi)};
  return rects;
}

OverlayFontHeights ComputeFontHeights(int32_t dpi) {
  return OverlayFontHeights{ScaleToDpi(-15, dpi), ScaleToDpi(-23, dpi)};
}

bool RectContains(const OverlayRect& rect, int32_t x, int32_t y) {
  return rect.left <= x && x < rect.right && rect.top <= y && y < rect.bottom;
}

OverlayRect ChooseWorkArea(bool workAreaKnown, const OverlayRect& workArea, int32_t screenWidth,
                           int32_t screenHeight) {
  if (workAreaKnown) {
    return workArea;
  }
  return OverlayRect{0, 0, screenWidth, screenHeight};
}

OverlayPoint PlaceOverlay(const OverlayRect& workArea, int32_t dpi) {
  OverlayPoint corner;
  // std::max pins the corner to the left or top edge when the area is too small; a 1920 x 1040
  // area at 96 DPI gives (1362, 872).
  corner.x = std::max(workArea.left, workArea.right - ScaleToDpi(kRightInset, dpi));
  corner.y = std::max(workArea.top, workArea.bottom - ScaleToDpi(kBottomInset, dpi));
  return corner;
}

OverlayPlacement PlaceOverlayForDpi(const OverlayRect& workArea, int32_t systemDpi,
                                    int32_t windowDpi) {
  // Any window DPI of zero or below falls back to the system DPI.
  const int32_t dpi = windowDpi > 0 ? windowDpi : systemDpi;
  return OverlayPlacement{PlaceOverlay(workArea, dpi), OverlayWindowSize(dpi), dpi};
}

OverlayPoint DecodeMousePoint(intptr_t lParam) {
  const uintptr_t bits = static_cast<uintptr_t>(lParam);
  return OverlayPoint{SignedLow16(bits), SignedLow16(bits >> 16)};
}

const char* HitTestButtons(const OverlayRect& client, OverlayPoint point, int32_t dpi) {
  const ButtonRects buttons = ComputeButtonRects(client, dpi);
  if (RectContains(buttons.confirm, point.x, point.y)) {
    return "STOP";
  }
  if (RectContains(buttons.cancel, point.x, point.y)) {
    return "CANCEL";
  }
  return nullptr;
}
