#pragma once

#include <cstdint>

#include "overlay/dpi_scale.h"

// The overlay's geometry as pure arithmetic, shared by the window code, its hit test and
// its painting. Rectangles follow the platform's convention: left and top inside, right and
// bottom outside. Every measure is given for 96 DPI and scaled by ScaleToDpi for the window's
// DPI; at 96 the layout is the unscaled one.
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

struct OverlayPoint {
  int32_t x;
  int32_t y;
};

struct OverlaySize {
  int32_t width;
  int32_t height;
};

struct LabelRects {
  OverlayRect first;
  OverlayRect second;
};

// CreateFontW heights: negative, a character height without the internal leading.
struct OverlayFontHeights {
  int32_t label;
  int32_t glyph;
};

// The window's size at 96 DPI.
constexpr int32_t kOverlayWidth = 540;
constexpr int32_t kOverlayHeight = 150;

// The window's size at a DPI: 540 x 150 scaled.
OverlaySize OverlayWindowSize(int32_t dpi);

// The confirm and cancel buttons for a client rectangle (0, 0, W, H): fixed distances from
// its right, top and bottom edges.
ButtonRects ComputeButtonRects(const OverlayRect& client, int32_t dpi = kBaseDpi);

// The two label rectangles, fixed distances from the client area's top-left corner.
LabelRects ComputeLabelRects(int32_t dpi);

// The label and glyph font heights: -15 and -23 scaled.
OverlayFontHeights ComputeFontHeights(int32_t dpi);

// Whether (x, y) lies in the rectangle: left <= x < right and top <= y < bottom.
bool RectContains(const OverlayRect& rect, int32_t x, int32_t y);

// The area to place the overlay in: the work area when the system gave one, otherwise the
// whole screen from (0, 0).
OverlayRect ChooseWorkArea(bool workAreaKnown, const OverlayRect& workArea, int32_t screenWidth,
                           int32_t screenHeight);

// The window's top-left corner: 18 pixels (scaled) in from the work area's right and bottom
// edges, pinned to its left and top edges when the area is too small for that.
OverlayPoint PlaceOverlay(const OverlayRect& workArea, int32_t dpi = kBaseDpi);

// Where and how large the window is made, and the DPI it is laid out for.
struct OverlayPlacement {
  OverlayPoint corner;
  OverlaySize size;
  int32_t dpi;
};

// The window's place and size in the work area of its monitor: laid out for the window's DPI
// (its monitor's scale, which can differ from the system DPI after a change of scale without
// signing out), or for the system DPI where the window's is not known (0).
OverlayPlacement PlaceOverlayForDpi(const OverlayRect& workArea, int32_t systemDpi,
                                    int32_t windowDpi);

// The client position carried by a mouse message's lParam: the low 16 bits and the next 16,
// each signed, so points left of or above the window come out negative.
OverlayPoint DecodeMousePoint(intptr_t lParam);

// The action of the button under (x, y) in the client rectangle: "STOP" for the confirm
// button, "CANCEL" for the cancel button, null elsewhere.
const char* HitTestButtons(const OverlayRect& client, OverlayPoint point, int32_t dpi = kBaseDpi);
