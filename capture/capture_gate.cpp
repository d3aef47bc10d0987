#include "capture/capture_gate.h"

#include <thread>

// Sequentially consistent on both sides: either the closer sees the callback's count, or
// the callback sees the gate closed (never neither).
bool EnterCaptureGate(CaptureBridge& bridge) {
  bridge.callbacksInside.fetch_add(1);
  if (bridge.closed.load()) {
    bridge.callbacksInside.fetch_sub(1);
    return false;
  }
  return true;
}

void LeaveCaptureGate(CaptureBridge& bridge) {
  bridge.callbacksInside.fetch_sub(1);
}

bool CloseCaptureGate(CaptureBridge& bridge, std::chrono::steady_clock::time_point deadline) {
  bridge.closed.store(true);
  // A block's copy takes far less than a millisecond: polling at that pace costs nothing, and
  // a callback that never leaves costs no processor time either.
  while (bridge.callbacksInside.load() != 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void OpenCaptureGate(CaptureBridge& bridge) {
  bridge.callbacksInside.store(0);
  bridge.closed.store(false);
}
