#pragma once

#include "overlay/overlay_canvas_x11.h"
#include "overlay/overlay_layout.h"

// Draws the whole overlay for the client rectangle (0, 0, W, H) onto the canvas, in the
// Windows build's order and colours: background, labels, waveform, buttons, glyphs. Texts
// whose font could not be opened are left out.
void PaintOverlay(const OverlayCanvas& canvas, const OverlayRect& client);
