#pragma once

#include <chrono>

#include "capture/capture_bridge.h"

// The gate between the capture callback and the encoder: once the shut-down closes it, no
// callback writes to the encoder again, whatever the audio library's thread still does. So
// the encoder can be closed even when the device's release never returns.

// How long the shut-down waits for a block's write in progress to return. Far more than a
// disk that answers takes; past it the disk counts as one that does not answer.
constexpr std::chrono::milliseconds kBlockWriteWait(1000);

// Called by the callback before it uses the encoder. True: the caller may use it and must
// call LeaveCaptureGate afterwards; false once the gate is closed.
bool EnterCaptureGate(CaptureBridge& bridge);
void LeaveCaptureGate(CaptureBridge& bridge);

// Closes the gate and waits, sleeping, until no callback is inside it any more or `deadline`
// passes. True when none is inside: from then on the encoder is the caller's alone. False
// when a callback is still inside its block's write (a disk that does not answer): the
// encoder stays that callback's, and nothing else may touch it again.
bool CloseCaptureGate(CaptureBridge& bridge, std::chrono::steady_clock::time_point deadline);

// Whether a callback is inside the gate now. Seen at two looks far apart, it is a block's
// write that does not return, not a device that stopped delivering.
bool CallbackInsideGate(const CaptureBridge& bridge);

// Opens the gate for a new device (the bridge is reused, e.g. by tests).
void OpenCaptureGate(CaptureBridge& bridge);
