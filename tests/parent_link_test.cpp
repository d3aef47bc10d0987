/*
 * Checks that FormatLevelLine writes a level in thousandths as "LEVEL" with three decimals, from
 * 0.000 to 1.000, on chosen rows and on every level.
 */
#include "recorder/parent_link.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(FormatLevelLine, Table) {
  struct {
    int32_t level;
    const char* line;
  } cases[] = {
      {0, "LEVEL 0.000\n"},   {1, "LEVEL 0.001\n"},    {500, "LEVEL 0.500\n"},
      {999, "LEVEL 0.999\n"}, {1000, "LEVEL 1.000\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatLevelLine(c.level), c.line) << c.level;
  }
}

TEST(FormatLevelLine, EveryLevelIsExact) {
  // Division by 1000 in floating point must never round to a neighbouring thousandth.
  for (int32_t level = 0; level <= 1000; ++level) {
    char expected[32];
    // Integer division and remainder give the exact digits, so 1 becomes 0.001.
    std::snprintf(expected, sizeof expected, "LEVEL %d.%03d\n", level / 1000, level % 1000);
    ASSERT_EQ(FormatLevelLine(level), expected);
  }
}

}  // namespace
