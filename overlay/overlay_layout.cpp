#include "overlay/overlay_layout.h"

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
