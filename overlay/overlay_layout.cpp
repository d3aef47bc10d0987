#include "overlay/overlay_layout.h"

#include <algorithm>

namespace {

// The window's distance from the work area's right and bottom edges to its own left and top.
constexpr int32_t kRightInset = 558;
constexpr int32_t kBottomInset = 168;

int32_t SignedLow16(uintptr_t bits) {
  const int32_t value = static_cast<int32_t>(bits & 0xFFFF);
  return value >= 0x8000 ? value - 0x10000 : value;
}

}  // namespace

ButtonRects ComputeButtonRects(const OverlayRect& client) {
  const int32_t w = client.right;
  const int32_t h = client.bottom;
  ButtonRects rects;
  rects.confirm = {w - 92, 30, w - 52, h - 30};
  rects.cancel = {w - 46, 30, w - 6, h - 30};
  return rects;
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

OverlayPoint PlaceOverlay(const OverlayRect& workArea) {
  OverlayPoint corner;
  corner.x = std::max(workArea.left, workArea.right - kRightInset);
  corner.y = std::max(workArea.top, workArea.bottom - kBottomInset);
  return corner;
}

OverlayPoint DecodeMousePoint(intptr_t lParam) {
  const uintptr_t bits = static_cast<uintptr_t>(lParam);
  return OverlayPoint{SignedLow16(bits), SignedLow16(bits >> 16)};
}

const char* HitTestButtons(const OverlayRect& client, OverlayPoint point) {
  const ButtonRects buttons = ComputeButtonRects(client);
  if (RectContains(buttons.confirm, point.x, point.y)) {
    return "STOP";
  }
  if (RectContains(buttons.cancel, point.x, point.y)) {
    return "CANCEL";
  }
  return nullptr;
}
