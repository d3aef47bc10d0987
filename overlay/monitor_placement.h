#pragma once

#include <vector>

#include "overlay/overlay_layout.h"

// One monitor of the screen, as RandR lists them.
struct MonitorArea {
  OverlayRect rect;
  bool primary;
};

// The intersection of two rectangles; an empty one (right <= left or bottom <= top) when
// they do not overlap.
OverlayRect IntersectRects(const OverlayRect& a, const OverlayRect& b);

// The area that the overlay is placed in: a monitor's rectangle intersected with the desktop's
// work area, which spans all monitors. The monitor is the one holding `point` when
// `atPoint` (the pointer, for the cursor placement) and one does, else the primary one, else
// the first. With no monitors, or a monitor outside the work area, the work area as it is.
OverlayRect ChooseOverlayArea(const std::vector<MonitorArea>& monitors, const OverlayRect& workArea,
                              bool atPoint, OverlayPoint point);
