/*
 * Checks ComputeWaveformGeometry, which turns a client size, an optional DPI and
 * kLevelHistoryLength levels into the band's centre, amplitude limit, point x positions, per-point
 * amplitudes and pen widths. It also checks WaveformLayerOffset and the kWaveformLayers table.
 * Histories come from Constant and Spikes. Most tests are tables whose strings give the reason for
 * each expected value. Together they pin the rounding: halvings and x steps truncate, while layer
 * offsets and scaled sizes round halves away from zero.
 */
#include "overlay/waveform_geometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace {

// Wraps the level array so a history can be returned by value and held in a case table.
struct History {
  int32_t levels[kLevelHistoryLength];
};

History Constant(int32_t level) {
  History h;
  for (int32_t& l : h.levels) {
    l = level;
  }
  return h;
}

// Zeros except the given (index, level) entries.
History Spikes(std::vector<std::pair<int, int32_t>> entries) {
  // Starts from silence. Each index must lie below kLevelHistoryLength because it is not checked,
  // and a repeated index keeps its last level.
  History h = Constant(0);
  for (const auto& e : entries) {
    h.levels[e.first] = e.second;
  }
  return h;
}

TEST(ComputeWaveformGeometry, OverlaySizeGivesTheBandAndItsPoints) {
  // At 540 x 150 the centre is 150 / 2 = 75 and the limit is (150 - 28) / 2 - 3 = 58; the points
  // run from 104 across a span of 540 - 210 = 330.
  const WaveformGeometry g = ComputeWaveformGeometry(540, 150, Constant(0).levels);
  EXPECT_EQ(g.midY, 75);
  EXPECT_EQ(g.maxAmplitude, 58);
  // Span 330 over 63 steps: the steps are 5 or 6 pixels, 434 at the right end.
  const struct {
    int index;
    int32_t x;
  } points[] = {{0, 104}, {1, 109},  {2, 114},  {3, 119}, {4, 124},
                {5, 130}, {61, 423}, {62, 428}, {63, 434}};
  // Point i is 104 + i x 330 / 63, truncated: point 4 gets 1320 / 63 = 20.95 -> 20, so it sits at
  // 124 where rounding would give 125.
  for (const auto& p : points) {
    EXPECT_EQ(g.pointX[p.index], p.x) << "point " << p.index;
  }
  // Every step must be 5 or 6, the integers on either side of 330 / 63 = 5.24, so no drift can
  // hide between the sampled points.
  for (int i = 1; i < kLevelHistoryLength; ++i) {
    const int32_t step = g.pointX[i] - g.pointX[i - 1];
    EXPECT_TRUE(step == 5 || step == 6) << "step before point " << i << " is " << step;
  }
}

// Levels above the noise floor of 6 are measured against a range of 24, so 30 fills the band and 7
// gives 58 x (1/24)^0.46 = 13.4, stored as 13.
TEST(ComputeWaveformGeometry, AmplitudesTable) {
  const struct {
    const char* why;
    History history;
    int32_t others;  // the amplitude of every point not listed
    std::vector<std::pair<int, int32_t>> expected;
  } cases[] = {
      {"silence at start draws nothing", Constant(0), 0, {}},
      {"the noise floor swallows a constant 6", Constant(6), 0, {}},
      {"a mix of levels up to 6 still gives silence",
       Spikes({{0, 6}, {20, 5}, {40, 6}, {63, 6}}),
       0,
       {}},
      {"the smallest peak that fills the band", Constant(30), 58, {}},
      {"full scale fills the band", Constant(1000), 58, {}},
      {"a quiet constant is normalised to 24: 58 x (4/24)^0.46 = 25.4", Constant(10), 25, {}},
      {"a constant 7 just above the floor", Constant(7), 13, {}},
      {"newest entry loud: the smoothing weighs the repeated end 6, 3, 1",
       Spikes({{63, 1000}}),
       0,
       {{60, 0}, {61, 21}, {62, 35}, {63, 48}}},
      {"oldest entry loud, mirrored at the left end",
       Spikes({{0, 1000}}),
       0,
       {{0, 48}, {1, 35}, {2, 21}, {3, 0}}},
      {"a loud entry in the middle spreads two points each side",
       Spikes({{32, 1000}}),
       0,
       {{29, 0}, {30, 21}, {31, 29}, {32, 35}, {33, 29}, {34, 21}, {35, 0}}},
      {"a point just above the floor is raised to the smallest amplitude, 2.42 -> 3",
       Spikes({{30, 63}, {63, 1000}}),
       0,
       {{27, 0},
        {28, 3},
        {29, 6},
        {30, 8},
        {31, 6},
        {32, 3},
        {33, 0},
        {61, 21},
        {62, 35},
        {63, 48}}},
      {"levels beyond full scale neither overflow nor exceed the band",
       Constant(INT32_MAX),
       58,
       {}},
      {"negative levels count as silence", Constant(-1000), 0, {}},
  };
  // An index absent from expected takes the case's others value.
  for (const auto& c : cases) {
    const WaveformGeometry g = ComputeWaveformGeometry(540, 150, c.history.levels);
    for (int i = 0; i < kLevelHistoryLength; ++i) {
      int32_t want = c.others;
      for (const auto& e : c.expected) {
        if (e.first == i) {
          want = e.second;
        }
      }
      EXPECT_EQ(g.amplitude[i], want) << c.why << ", point " << i;
    }
  }
}

// Full-scale levels make point 20 reach the limit, so the limit is checked as used and not only as
// reported. The limit (H - 28) / 2 - 3 has a floor of 12, and height 0 (which gives -17) is raised
// to it.
TEST(ComputeWaveformGeometry, HeightsTable) {
  const struct {
    const char* why;
    int32_t height;
    int32_t midY;
    int32_t maxAmplitude;
  } cases[] = {
      {"a tiny window keeps the smallest band", 0, 0, 12},
      {"59 is the last height at the smallest band", 59, 29, 12},
      {"60 is the first height above it", 60, 30, 13},
      {"the overlay's height", 150, 75, 58},
      {"an odd height truncates both halvings", 151, 75, 58},
      {"halving truncates toward zero, not down", -3, -1, 12},
  };
  for (const auto& c : cases) {
    const WaveformGeometry g = ComputeWaveformGeometry(540, c.height, Constant(1000).levels);
    EXPECT_EQ(g.midY, c.midY) << c.why;
    EXPECT_EQ(g.maxAmplitude, c.maxAmplitude) << c.why;
    EXPECT_EQ(g.amplitude[20], c.maxAmplitude) << c.why;
  }
}

// Below a width of 212 the span width - 210 is held at 1, so i x 1 / 63 truncates to 0 for every
// point but the last.
TEST(ComputeWaveformGeometry, NarrowWidthsKeepASpanOfOne) {
  for (int32_t width : {211, 210, 100, 0, -50}) {
    const WaveformGeometry g = ComputeWaveformGeometry(width, 150, Constant(0).levels);
    for (int i = 0; i < kLevelHistoryLength - 1; ++i) {
      EXPECT_EQ(g.pointX[i], 104) << "width " << width << ", point " << i;
    }
    EXPECT_EQ(g.pointX[63], 105) << "width " << width;
  }
  const WaveformGeometry wide = ComputeWaveformGeometry(212, 150, Constant(0).levels);
  EXPECT_EQ(wide.pointX[31], 104) << "span 2: 31 x 2 / 63 truncates to 0";
  EXPECT_EQ(wide.pointX[32], 105);
  EXPECT_EQ(wide.pointX[63], 106);
}

// The span is INT32_MAX - 210 and the last point is 104 + span = INT32_MAX - 106, while i x span
// passes the int32 range, so points 61 and 62 staying in order shows the product did not wrap.
TEST(ComputeWaveformGeometry, HugeWidthDoesNotOverflowThePointPositions) {
  const WaveformGeometry g = ComputeWaveformGeometry(INT32_MAX, 150, Constant(0).levels);
  EXPECT_EQ(g.pointX[63], INT32_MAX - 106);
  EXPECT_GT(g.pointX[62], g.pointX[61]);
}

// Each offset is the amplitude times the layer's scale with halves rounded away from zero and no
// minimum, so amplitude 2 reaches 0 at the innermost layer.
TEST(WaveformLayerOffset, LayersTable) {
  const struct {
    const char* why;
    int32_t amplitude;
    int32_t offsets[kWaveformLayerCount];
  } cases[] = {
      {"the full band", 58, {58, 52, 46, 41, 35, 29, 24, 19, 15, 11}},
      {"halves go away from zero: 4.5 -> 5, 3.5 -> 4, 2.5 -> 3", 5, {5, 5, 4, 4, 3, 3, 2, 2, 1, 1}},
      {"the smallest amplitude, 1.5 -> 2", 3, {3, 3, 2, 2, 2, 2, 1, 1, 1, 1}},
      {"silence keeps every layer on the centre line", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a small amplitude reaches 0 with no lower limit", 2, {2, 2, 2, 1, 1, 1, 1, 1, 1, 0}},
  };
  for (const auto& c : cases) {
    for (int layer = 0; layer < kWaveformLayerCount; ++layer) {
      EXPECT_EQ(WaveformLayerOffset(c.amplitude, kWaveformLayers[layer].scale), c.offsets[layer])
          << c.why << ", layer " << layer;
    }
  }
}

TEST(WaveformLayers, OuterLayerIsWidestAndEachLiesInsideTheOneBefore) {
  EXPECT_EQ(kWaveformLayers[0].penWidth, 2);
  EXPECT_EQ(kWaveformLayers[0].colour, 0xEEEBA6u);
  for (int layer = 1; layer < kWaveformLayerCount; ++layer) {
    EXPECT_EQ(kWaveformLayers[layer].penWidth, 1) << layer;
    EXPECT_LT(kWaveformLayers[layer].scale, kWaveformLayers[layer - 1].scale) << layer;
  }
  EXPECT_EQ(kWaveformLayers[9].colour, 0x483D22u);
}

// The band at the common display scales, for a client area of the window's size there: its
// margins, the smallest amplitude and the pens scaled, halves rounded away from zero.
TEST(ComputeWaveformGeometry, ScaledToTheWindowsDpi) {
  // At 120 DPI sizes scale by 1.25: 28 x 1.25 = 35 and 3 x 1.25 = 3.75 -> 4 give (188 - 35) / 2 -
  // 4 = 72, the first point is 104 x 1.25 = 130, and the outer pen of 2.5 rounds to 3.
  const struct {
    int32_t dpi;
    int32_t width;
    int32_t height;
    int32_t midY;
    int32_t maxAmplitude;  // (H - 28 scaled) / 2 - 3 scaled
    int32_t firstX;
    int32_t secondX;
    int32_t lastX;     // the centre line ends there too
    int32_t smallest;  // 3 scaled: what a point just above the noise floor is raised to
    int32_t thinPen;   // strokes, centre line, inner layers
    int32_t outerPen;  // layer 0
  } cases[] = {
      {96, 540, 150, 75, 58, 104, 109, 434, 3, 1, 2},
      {120, 675, 188, 94, 72, 130, 136, 542, 4, 1, 3},
      {144, 810, 225, 112, 86, 156, 163, 651, 5, 2, 3},
      {192, 1080, 300, 150, 116, 208, 218, 868, 6, 2, 4},
  };
  for (const auto& c : cases) {
    const std::string why = "at " + std::to_string(c.dpi) + " DPI";
    const WaveformGeometry loud =
        ComputeWaveformGeometry(c.width, c.height, Constant(1000).levels, c.dpi);
    EXPECT_EQ(loud.midY, c.midY) << why;
    EXPECT_EQ(loud.maxAmplitude, c.maxAmplitude) << why;
    EXPECT_EQ(loud.amplitude[20], c.maxAmplitude) << why;
    EXPECT_EQ(loud.pointX[0], c.firstX) << why;
    EXPECT_EQ(loud.pointX[1], c.secondX) << why;
    EXPECT_EQ(loud.pointX[63], c.lastX) << why;
    EXPECT_EQ(loud.centreLineLeft, c.firstX) << why;
    EXPECT_EQ(loud.centreLineRight, c.lastX) << why;
    EXPECT_EQ(loud.strokePenWidth, c.thinPen) << why;
    EXPECT_EQ(loud.centreLinePenWidth, c.thinPen) << why;
    EXPECT_EQ(loud.layerPenWidth[0], c.outerPen) << why;
    for (int layer = 1; layer < kWaveformLayerCount; ++layer) {
      EXPECT_EQ(loud.layerPenWidth[layer], c.thinPen) << why << ", layer " << layer;
    }
    // Points 28 and 32 come out below 3 (96 DPI: 2.42) or the scaled smallest amplitude.
    const WaveformGeometry quiet =
        ComputeWaveformGeometry(c.width, c.height, Spikes({{30, 63}, {63, 1000}}).levels, c.dpi);
    // Point 27 lies beyond the spike's spread of two points on each side, so it stays 0.
    EXPECT_EQ(quiet.amplitude[27], 0) << why;
    EXPECT_EQ(quiet.amplitude[28], c.smallest) << why;
    EXPECT_EQ(quiet.amplitude[32], c.smallest) << why;
  }
}

}  // namespace
