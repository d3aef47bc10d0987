#pragma once

#include <chrono>

#include "capture/capture_bridge.h"

// The gate between the capture callback and the ring: once the shut-down closes it, no
// callback writes to the ring again, whatever the audio library's thread still does. So the
// take's last frames are known even when the device's release never returns.

// How long the shut-down waits for a callback inside the gate to leave it. A block's copy
// takes microseconds; past this the callback's thread counts as one that is stuck.
constexpr std::chrono::milliseconds kBlockWriteWait(1000);

// Called by the callback before it uses the ring. True: the caller may use it and must call
// LeaveCaptureGate afterwards; false once the gate is closed.
bool EnterCaptureGate(CaptureBridge& bridge);
void LeaveCaptureGate(CaptureBridge& bridge);

// Closes the gate and waits, sleeping, until no callback is inside it any more or `deadline`
// passes. True when none is inside; false when a callback is still inside at the deadline
// (the gate is closed all the same: no callback enters again).
bool CloseCaptureGate(CaptureBridge& bridge, std::chrono::steady_clock::time_point deadline);

// Opens the gate for a new device (the bridge is reused, e.g. by tests).
void OpenCaptureGate(CaptureBridge& bridge);
