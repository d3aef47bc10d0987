/*
 * Checks that ComputePeakLevel turns a block of 16-bit samples into its largest magnitude in
 * thousandths of 32767, rounded down (20000 gives 610). An empty block and silence give 0, and
 * -32768 is held to 1000.
 */
#include "capture/peak_level.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ComputePeakLevel, Table) {
  struct {
    const char* why;
    std::vector<int16_t> samples;
    int32_t level;
  } cases[] = {
      {"empty block", {}, 0},
      {"silence", {0, 0, 0, 0}, 0},
      {"a peak of 32 is below one thousandth", {32, -32}, 0},
      {"33 is one thousandth", {0, 33, 0}, 1},
      {"negative 33 too", {0, -33, 0}, 1},
      {"just under half", {16383}, 499},
      {"half", {-16384}, 500},
      {"one below full scale", {32766}, 999},
      {"full scale positive", {32767}, 1000},
      {"full scale negative", {-32767}, 1000},
      {"-32768 among zeros counts as full scale", {0, 0, -32768, 0}, 1000},
      {"the largest magnitude wins wherever it is", {100, -20000, 5000, 19999}, 610},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComputePeakLevel(c.samples.data(), static_cast<uint32_t>(c.samples.size())), c.level)
        << c.why;
  }
}

// With a count of 2 only 10 and 20 are read. Reading the third sample, 32767, would give 1000.
TEST(ComputePeakLevel, ReadsOnlyFrameCountSamples) {
  const int16_t samples[] = {10, 20, 32767};
  EXPECT_EQ(ComputePeakLevel(samples, 2), 0);
}

}  // namespace
