/*
 * Turns a rectangle and one line's font metrics into the baseline point that Xft draws the line
 * from.
 */
#include "overlay/text_placement_x11.h"

OverlayPoint PlaceTextLine(const OverlayRect& rect, int32_t advance, int32_t ascent,
                           int32_t descent, bool centred) {
  // Example: top 10, bottom 40, ascent 15 and descent 5 give a cell top of 15 and a baseline of
  // 30; an odd leftover pixel goes below the text.
  const int32_t cellTop = rect.top + (rect.bottom - rect.top - (ascent + descent)) / 2;
  const int32_t left = centred ? rect.left + (rect.right - rect.left - advance) / 2 : rect.left;
  return OverlayPoint{left, cellTop + ascent};
}
