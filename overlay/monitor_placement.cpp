/*
 * Picks the rectangle the overlay is placed in, from the RandR monitors and the desktop's work
 * area.
 */
#include "overlay/monitor_placement.h"

#include <algorithm>

OverlayRect IntersectRects(const OverlayRect& a, const OverlayRect& b) {
  return OverlayRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                     std::min(a.bottom, b.bottom)};
}

OverlayRect ChooseOverlayArea(const std::vector<MonitorArea>& monitors, const OverlayRect& workArea,
                              bool atPoint, OverlayPoint point) {
  if (monitors.empty()) {
    return workArea;
  }
  const MonitorArea* chosen = nullptr;
  if (atPoint) {
    // The pointer may lie on no listed monitor, for example in a gap between them; the primary is
    // then taken.
    for (const MonitorArea& monitor : monitors) {
      if (RectContains(monitor.rect, point.x, point.y)) {
        chosen = &monitor;
        break;
      }
    }
  }
  // Only the first primary is taken, and only when no monitor held the point.
  for (const MonitorArea& monitor : monitors) {
    if (chosen == nullptr && monitor.primary) {
      chosen = &monitor;
    }
  }
  if (chosen == nullptr) {
    chosen = &monitors.front();
  }
  const OverlayRect area = IntersectRects(chosen->rect, workArea);
  // For example, a monitor wholly outside the work area yields a right edge at or left of its left
  // edge here.
  if (area.right <= area.left || area.bottom <= area.top) {
    return workArea;
  }
  return area;
}
