#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// A font as the overlay makes its fonts: a character height (negative), a weight and a face.
HFONT MakeOverlayFont(int32_t height, int32_t weight, const wchar_t* face);

// The labels' font for a DPI: "Segoe UI" semibold at the scaled height, or at a smaller one
// where the face that the system gives for it is too wide for a default text to fit its label
// whole (Wine's stand-in is). Null when no font could be made.
HFONT MakeLabelFont(int32_t dpi);

// The width in pixels that DrawTextW gives a one-line text in the font selected into `dc`, an
// ampersand being a character.
int32_t MeasureTextLine(HDC dc, const std::wstring& text);
