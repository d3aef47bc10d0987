#pragma once

#include <cstdint>

#include "overlay/overlay_layout.h"

// Where a single line of text goes in a rectangle, as the Windows build's DrawTextW places
// it: centred vertically by its cell (ascent plus descent), and either left-aligned or
// centred horizontally by its advance. Returns the origin of its baseline, which is what
// Xft draws from.
OverlayPoint PlaceTextLine(const OverlayRect& rect, int32_t advance, int32_t ascent,
                           int32_t descent, bool centred);
