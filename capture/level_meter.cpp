#include "capture/level_meter.h"

#include <cstring>

int32_t AdvanceLevelMeter(CaptureBridge& bridge, OverlayState& overlay) {
  // A tick with no block since the last one reads as silence, not as the previous level.
  const int32_t taken = bridge.pendingLevel.exchange(0, std::memory_order_acquire);
  overlay.currentLevel = taken > 1000 ? 1000 : (taken < 0 ? 0 : taken);
  if (overlay.paused) {
    return taken;  // the waveform stands still while the take is paused
  }
  std::memmove(&overlay.levelHistory[0], &overlay.levelHistory[1],
               (kLevelHistoryLength - 1) * sizeof overlay.levelHistory[0]);
  overlay.levelHistory[kLevelHistoryLength - 1] = overlay.currentLevel;
  return taken;
}

bool LevelLineDue(int32_t taken, int32_t lastReportedLevel) {
  return taken != lastReportedLevel;
}
