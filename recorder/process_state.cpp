#include "recorder/process_state.h"

// Defined here, declared and explained in the header.
StopReason gStopReason(StopValue::None);
StopReason gTakeStop(StopValue::None);
std::atomic<bool> gReaderFinished(false);
CaptureBridge gBridge;
SessionEnd gSessionEnd = {nullptr, nullptr};
