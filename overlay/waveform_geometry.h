#pragma once

#include <cstdint>

#include "overlay/dpi_scale.h"
#include "overlay/overlay_state.h"

// The envelope's nested outlines.
constexpr int kWaveformLayerCount = 10;

// The waveform's points and pens as pure arithmetic: the history's 64 levels become mirrored
// half-heights around a centre line, drawn by the platform code. The band's margins, the
// smallest amplitude and the pen widths are scaled to the DPI; at 96 they are the unscaled ones.
struct WaveformGeometry {
  int32_t midY;                                // y of the centre line
  int32_t maxAmplitude;                        // largest half-height, pixels
  int32_t pointX[kLevelHistoryLength];         // x of each point, left to right
  int32_t amplitude[kLevelHistoryLength];      // 0, or 3 (scaled) up to maxAmplitude
  int32_t centreLineLeft;                      // the centre line runs from here
  int32_t centreLineRight;                     // to here
  int32_t strokePenWidth;                      // the vertical strokes' pen
  int32_t centreLinePenWidth;                  // the centre line's pen
  int32_t layerPenWidth[kWaveformLayerCount];  // each outline's pen
};

// One nested outline of the envelope. Colours are COLORREF values, 0x00BBGGRR.
struct WaveformLayer {
  double scale;
  int32_t penWidth;
  uint32_t colour;
};

// Outermost and brightest first, in drawing order; pen widths at 96 DPI.
extern const WaveformLayer kWaveformLayers[kWaveformLayerCount];

constexpr uint32_t kWaveformFillColour = 0x372F12;
constexpr uint32_t kWaveformStrokeColour = 0x544E2A;
constexpr uint32_t kWaveformCentreLineColour = 0x3D3A30;
constexpr int32_t kWaveformLeft = 104;             // first point and start of the centre line
constexpr int32_t kWaveformCentreLineInset = 106;  // the centre line ends at W - 106

// The points for a client area of width by height pixels and the history (oldest first), for
// a window at the given DPI.
WaveformGeometry ComputeWaveformGeometry(int32_t width, int32_t height,
                                         const int32_t (&levelHistory)[kLevelHistoryLength],
                                         int32_t dpi = kBaseDpi);

// A layer's distance from the centre line at a point of the given amplitude: amplitude
// times scale, halves rounded away from zero; small amplitudes may give 0.
int32_t WaveformLayerOffset(int32_t amplitude, double scale);
