#include "capture/level_meter.h"

int32_t AdvanceLevelMeter(CaptureBridge& bridge) {
  // A tick with no block since the last one reads as silence, not as the previous level.
  return bridge.pendingLevel.exchange(0, std::memory_order_acquire);
}

bool LevelLineDue(int32_t taken, int32_t lastReportedLevel) {
  return taken != lastReportedLevel;
}
