#pragma once

#include <cstdint>

#include "capture/capture_bridge.h"

// Once per tick: takes the pending level, leaving 0, and returns it; the driver hands it to
// the overlay and to the LEVEL line.
int32_t AdvanceLevelMeter(CaptureBridge& bridge);

// Whether the tick's value needs a "LEVEL" line: it differs from the last one written
// (-1 before the first line).
bool LevelLineDue(int32_t taken, int32_t lastReportedLevel);
