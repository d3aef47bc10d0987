#pragma once

#include <windows.h>

// Draws the whole overlay into the paint's device context: background, labels, waveform,
// buttons. Called by the window procedure between BeginPaint and EndPaint.
void PaintOverlay(HWND window, HDC dc);
