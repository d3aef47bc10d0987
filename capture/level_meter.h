#pragma once

#include <cstdint>

#include "capture/capture_bridge.h"
#include "overlay/overlay_state.h"

// Once per tick: takes the pending level (leaving 0), stores it clamped to 0..1000 as the
// current level, appends that to the history (dropping the oldest; not while the overlay shows
// the take paused) and returns the value taken.
int32_t AdvanceLevelMeter(CaptureBridge& bridge, OverlayState& overlay);

// Whether the tick's value needs a "LEVEL" line: it differs from the last one written
// (-1 before the first line).
bool LevelLineDue(int32_t taken, int32_t lastReportedLevel);
