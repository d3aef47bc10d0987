/*
 * ScaleToDpi scales a value by dpi / 96 and rounds halves away from zero. At 120 DPI, 150 becomes
 * 150 * 120 / 96 = 187.5, which rounds to 188.
 */
#include "overlay/dpi_scale.h"

#include <gtest/gtest.h>

namespace {

TEST(ScaleToDpi, Table) {
  const struct {
    const char* why;
    int32_t value;
    int32_t dpi;
    int32_t expected;
  } cases[] = {
      {"96 DPI leaves every measure as it is", 558, 96, 558},
      {"96 DPI leaves a negative font height as it is", -15, 96, -15},
      {"125 %: the window width", 540, 120, 675},
      {"125 %: 187.5 rounds up", 150, 120, 188},
      {"125 %: 1.25 rounds down", 1, 120, 1},
      {"125 %: 3.75 rounds up", 3, 120, 4},
      {"150 %: the window width", 540, 144, 810},
      {"150 %: the window height", 150, 144, 225},
      {"150 %: a half rounds away from zero", 15, 144, 23},
      {"150 %: a negative half rounds away from zero too", -15, 144, -23},
      {"150 %: a one-pixel pen becomes two", 1, 144, 2},
      {"200 %: exact doubling", 168, 192, 336},
      {"175 %: 7 x 1.75 = 12.25", 7, 168, 12},
      {"zero stays zero", 0, 144, 0},
      {"no 32-bit overflow before the division", 1 << 24, 480, 5 << 24},
  };
  // The last case: 2^24 * 480 exceeds the 32-bit range, so the product must be formed wider;
  // dividing by 96 gives 5 << 24.
  for (const auto& c : cases) {
    EXPECT_EQ(ScaleToDpi(c.value, c.dpi), c.expected) << c.why;
  }
}

}  // namespace
