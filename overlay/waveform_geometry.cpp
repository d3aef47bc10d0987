/*
 * Turns the level history into the waveform's pixel geometry, with no drawing calls, so that both
 * platform renderers share it. Margins, pens and the smallest amplitude come from DPI-scaled
 * constants. Each point's half-height comes from a 1-2-3-2-1 smoothed level, less a noise floor,
 * divided by the history's peak (at least 30) and bent by a 0.46 power curve. The layer table
 * gives each outline's scale, pen and colour, and WaveformLayerOffset rounds a layer's distance
 * the same way for both renderers.
 */
#include "overlay/waveform_geometry.h"

#include <algorithm>
#include <cmath>

const WaveformLayer kWaveformLayers[kWaveformLayerCount] = {
    {1.0, 2, 0xEEEBA6},  {0.9, 1, 0xDAD384},  {0.8, 1, 0xC4B967},  {0.7, 1, 0xAD9F52},
    {0.6, 1, 0x978842},  {0.5, 1, 0x847438},  {0.41, 1, 0x726331}, {0.33, 1, 0x62542B},
    {0.26, 1, 0x544826}, {0.19, 1, 0x483D22},
};

namespace {

constexpr int32_t kNoiseFloor = 6;
// Floors the peak so that a quiet history is not stretched to full height: with a peak of 10,
// levels are divided by 24 rather than 4.
constexpr int32_t kSmallestPeak = 30;
constexpr int32_t kSmallestAmplitude = 3;
// An exponent below 1 lifts small levels: u = 0.1 becomes about 0.35 of the full height.
constexpr double kCurveExponent = 0.46;

int32_t RoundHalfAwayFromZero(double value) {
  // std::round rounds halves away from zero whatever the current rounding mode.
  return static_cast<int32_t>(std::round(value));
}

// Out-of-range indexes clamp to the ends, so index -1 reads entry 0 and the ends repeat.
int32_t HistoryAt(const int32_t (&history)[kLevelHistoryLength], int index) {
  return history[std::clamp(index, 0, kLevelHistoryLength - 1)];
}

// The 1-2-3-2-1 weighted mean over an entry and two neighbours each side, ends repeated.
// Summed in 64 bits so that no history, however out of range, overflows.
int32_t SmoothedLevel(const int32_t (&history)[kLevelHistoryLength], int i) {
  const int64_t sum = int64_t{HistoryAt(history, i - 2)} + 2 * int64_t{HistoryAt(history, i - 1)} +
                      3 * int64_t{history[i]} + 2 * int64_t{HistoryAt(history, i + 1)} +
                      int64_t{HistoryAt(history, i + 2)};
  return static_cast<int32_t>(sum / 9);
}

}  // namespace

WaveformGeometry ComputeWaveformGeometry(int32_t width, int32_t height,
                                         const int32_t (&levelHistory)[kLevelHistoryLength],
                                         int32_t dpi) {
  WaveformGeometry g;
  g.midY = height / 2;
  // For example, a height of 100 at 96 DPI gives (100 - 28) / 2 - 3 = 33; short windows get at
  // least 12 (scaled).
  g.maxAmplitude =
      std::max((height - ScaleToDpi(28, dpi)) / 2 - ScaleToDpi(3, dpi), ScaleToDpi(12, dpi));
  g.centreLineLeft = ScaleToDpi(kWaveformLeft, dpi);
  g.centreLineRight = width - ScaleToDpi(kWaveformCentreLineInset, dpi);
  // The span's lower limit keeps the points in order in a window too narrow for the band.
  const int64_t span = std::max(width - ScaleToDpi(210, dpi), 1);
  for (int i = 0; i < kLevelHistoryLength; ++i) {
    // The 64 points split the span into 63 gaps, so the last point lands at left + span. A width
    // of 400 at 96 DPI gives a span of 190, and the last x is 294, where the centre line ends.
    g.pointX[i] = g.centreLineLeft + static_cast<int32_t>(i * span / 63);
  }
  g.strokePenWidth = ScaleToDpi(1, dpi);
  g.centreLinePenWidth = ScaleToDpi(1, dpi);
  for (int layer = 0; layer < kWaveformLayerCount; ++layer) {
    g.layerPenWidth[layer] = ScaleToDpi(kWaveformLayers[layer].penWidth, dpi);
  }

  int32_t peak = 0;
  for (int32_t level : levelHistory) {
    peak = std::max(peak, level);
  }
  const double normaliser = static_cast<double>(std::max(peak, kSmallestPeak) - kNoiseFloor);
  const int32_t smallestAmplitude = ScaleToDpi(kSmallestAmplitude, dpi);

  for (int i = 0; i < kLevelHistoryLength; ++i) {
    const int32_t v = std::max(SmoothedLevel(levelHistory, i) - kNoiseFloor, 0);
    const double u = std::clamp(v / normaliser, 0.0, 1.0);
    // Silent points get no height at all; any point with some level is drawn at least
    // smallestAmplitude tall.
    if (u == 0.0) {
      g.amplitude[i] = 0;
      continue;
    }
    // Traced: maxAmplitude 33, peak 100 and a smoothed level of 53 give v = 47, u = 0.5, 0.5^0.46
    // ≈ 0.727, and an amplitude of 24.
    const double scaled = static_cast<double>(g.maxAmplitude) * std::pow(u, kCurveExponent);
    g.amplitude[i] = std::max(RoundHalfAwayFromZero(scaled), smallestAmplitude);
  }
  return g;
}

int32_t WaveformLayerOffset(int32_t amplitude, double scale) {
  return RoundHalfAwayFromZero(amplitude * scale);
}
