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

void CloseCaptureGate(CaptureBridge& bridge) {
  bridge.closed.store(true);
  while (bridge.callbacksInside.load() != 0) {
    std::this_thread::yield();
  }
}

void OpenCaptureGate(CaptureBridge& bridge) {
  bridge.callbacksInside.store(0);
  bridge.closed.store(false);
}
