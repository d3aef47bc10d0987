#pragma once

#include "overlay/overlay_canvas_x11.h"
#include "overlay/overlay_layout.h"

// Draws the level history as the live waveform in the overlay's middle band: the filled
// envelope, a vertical stroke per point, ten nested outlines and the centre line, in the
// Windows build's order, points and colours.
void DrawWaveform(const OverlayCanvas& canvas, const OverlayRect& client);
