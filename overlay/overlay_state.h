#pragma once

#include <atomic>
#include <cstdint>

#include "overlay/overlay_options.h"

constexpr int kLevelHistoryLength = 64;

// The overlay's process-wide state. The window and font handles are held as opaque
// pointers (HWND, HFONT on Windows) so the portable code needs no windows.h.
struct OverlayState {
  void* overlayWindow;
  void* labelFont;
  void* glyphFont;
  int32_t dpi;           // the window's DPI, which the fonts and the layout are made for
  int32_t currentLevel;  // latest clamped level, 0..1000
  int32_t levelHistory[kLevelHistoryLength];  // oldest at 0, newest at 63
  std::atomic<bool> actionTaken;              // set once by the first button report
  bool paused;             // the take is paused: the paused status, a waveform standing still
  OverlayOptions options;  // as the overlay was created with; texts cleaned for drawing
  OverlayCallbacks callbacks;
};

extern OverlayState gOverlayState;

// Once per tick: stores `level` clamped to 0..1000 as the current level and appends that to
// the history, dropping the oldest; not while the take is paused, when the waveform stands
// still.
void AddOverlayLevel(OverlayState& overlay, int32_t level);
