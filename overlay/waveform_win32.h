#pragma once

#include <windows.h>

#include <cstdint>

// Draws the level history as the live waveform in the overlay's middle band: the filled
// envelope, a vertical stroke per point, ten nested outlines and the centre line, scaled for a
// window at the given DPI. Returns with the device context holding the pen and brush that it
// had, and no drawing object left over.
void DrawWaveform(HDC dc, RECT client, int32_t dpi);
