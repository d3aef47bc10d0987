#pragma once

#include <atomic>
#include <cstdint>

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
  bool paused;  // the take is paused: the overlay says so and its waveform stands still
};

extern OverlayState gOverlayState;
