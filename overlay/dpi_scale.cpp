#include "overlay/dpi_scale.h"

int32_t ScaleToDpi(int32_t value, int32_t dpi) {
  // In 64 bits: a measure times a DPI can pass the 32-bit range before the division.
  const int64_t product = int64_t{value} * dpi;
  const int64_t half = product < 0 ? -kBaseDpi / 2 : kBaseDpi / 2;
  return static_cast<int32_t>((product + half) / kBaseDpi);
}
