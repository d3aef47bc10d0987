#pragma once

#include "overlay/overlay_canvas_x11.h"
#include "overlay/overlay_layout.h"

// Draws the whole overlay for the client rectangle (0, 0, W, H) onto the canvas, in the
// Windows build's order and colours: background, labels, waveform, buttons, glyphs. Texts
// whose font could not be opened are left out.
void PaintOverlay(const OverlayCanvas& canvas, const OverlayRect& client);

// The band between the labels and the buttons, the whole height: the waveform and the
// background, nothing else, so that it can be painted by itself.
OverlayRect WaveformStrip(const OverlayRect& client);

// Paints the waveform strip alone, as PaintOverlay paints it.
void PaintWaveformStrip(const OverlayCanvas& canvas, const OverlayRect& client);
