#pragma once

#include <cstdint>

// The overlay's geometry as pure arithmetic, shared by the window code, its hit test and
// its painting. Rectangles follow the platform's convention: left and top inside, right and
// bottom outside.
struct OverlayRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

struct ButtonRects {
  OverlayRect confirm;
  OverlayRect cancel;
};

constexpr int32_t kOverlayWidth = 540;
constexpr int32_t kOverlayHeight = 150;

// The confirm and cancel buttons for a client rectangle (0, 0, W, H).
ButtonRects ComputeButtonRects(const OverlayRect& client);

// Whether (x, y) lies in the rectangle: left <= x < right and top <= y < bottom.
bool RectContains(const OverlayRect& rect, int32_t x, int32_t y);
