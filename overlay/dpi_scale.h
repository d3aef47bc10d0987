#pragma once

#include <cstdint>

// The overlay's measures are given for 96 DPI (100 % scale) and scaled to the window's DPI.
constexpr int32_t kBaseDpi = 96;

// A measure of the 96-DPI layout at the given DPI: value x dpi / 96, rounded to the nearest
// pixel with halves away from zero, so that a negative measure scales as its positive one.
// The one rounding rule for every size, offset, font height and pen width of the overlay.
int32_t ScaleToDpi(int32_t value, int32_t dpi);
