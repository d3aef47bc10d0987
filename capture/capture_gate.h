#pragma once

#include "capture/capture_bridge.h"

// The gate between the capture callback and the encoder: once the shut-down closes it, no
// callback writes to the encoder again, whatever the audio library's thread still does. So
// the encoder can be closed even when the device's release never returns.

// Called by the callback before it uses the encoder. True: the caller may use it and must
// call LeaveCaptureGate afterwards; false once the gate is closed.
bool EnterCaptureGate(CaptureBridge& bridge);
void LeaveCaptureGate(CaptureBridge& bridge);

// Closes the gate and returns once no callback is inside it any more: from then on the
// encoder is the caller's alone. A callback inside holds it up only for the rest of its
// block's write.
void CloseCaptureGate(CaptureBridge& bridge);

// Opens the gate for a new device (the bridge is reused, e.g. by tests).
void OpenCaptureGate(CaptureBridge& bridge);
