#pragma once

#include <windows.h>

#include <cstdint>

#include "overlay/dpi_scale.h"

// Draws the whole overlay into the paint's device context: background, labels, waveform,
// buttons, laid out for the window's DPI. Called by the window procedure between BeginPaint
// and EndPaint.
void PaintOverlay(HWND window, HDC dc);

// The same drawing for a given client rectangle (0, 0, W, H) and DPI, into any device
// context. Returns with the font, pen and brush that the device context held before.
void PaintOverlayInto(HDC dc, const RECT& client, int32_t dpi = kBaseDpi);
