/*
 * Holds the one process-wide overlay state, value-initialised, and updates its level history.
 */
#include "overlay/overlay_state.h"

#include <cstring>

OverlayState gOverlayState = {};

void AddOverlayLevel(OverlayState& overlay, int32_t level) {
  // Clamped even while paused, so 1500 is stored as 1000 and -5 as 0.
  overlay.currentLevel = level > 1000 ? 1000 : (level < 0 ? 0 : level);
  if (overlay.paused) {
    return;
  }
  std::memmove(&overlay.levelHistory[0], &overlay.levelHistory[1],
               (kLevelHistoryLength - 1) * sizeof overlay.levelHistory[0]);
  overlay.levelHistory[kLevelHistoryLength - 1] = overlay.currentLevel;
}
