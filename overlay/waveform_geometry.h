#pragma once

#include <cstdint>

#include "overlay/overlay_state.h"

// The waveform's points as pure arithmetic: the history's 64 levels become mirrored
// half-heights around a centre line, drawn by the platform code.
struct WaveformGeometry {
  int32_t midY;                            // y of the centre line
  int32_t maxAmplitude;                    // largest half-height, pixels
  int32_t pointX[kLevelHistoryLength];     // x of each point, left to right
  int32_t amplitude[kLevelHistoryLength];  // 0, or 3 up to maxAmplitude
};

// One nested outline of the envelope. Colours are COLORREF values, 0x00BBGGRR.
struct WaveformLayer {
  double scale;
  int32_t penWidth;
  uint32_t colour;
};

constexpr int kWaveformLayerCount = 10;

// Outermost and brightest first, in drawing order.
extern const WaveformLayer kWaveformLayers[kWaveformLayerCount];

constexpr uint32_t kWaveformFillColour = 0x372F12;
constexpr uint32_t kWaveformStrokeColour = 0x544E2A;
constexpr uint32_t kWaveformCentreLineColour = 0x3D3A30;
constexpr int32_t kWaveformLeft = 104;             // first point and start of the centre line
constexpr int32_t kWaveformCentreLineInset = 106;  // the centre line ends at W - 106

// The points for a client area of width by height pixels and the history (oldest first).
WaveformGeometry ComputeWaveformGeometry(int32_t width, int32_t height,
                                         const int32_t (&levelHistory)[kLevelHistoryLength]);

// A layer's distance from the centre line at a point of the given amplitude: amplitude
// times scale, halves rounded away from zero; small amplitudes may give 0.
int32_t WaveformLayerOffset(int32_t amplitude, double scale);
