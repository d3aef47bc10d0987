#include "recorder/device_release.h"

#include <atomic>
#include <memory>

#include "capture/capture_gate.h"
#include "recorder/abandonable_call.h"

namespace {

std::atomic<int> gReleasesLeftBehind(0);

// The call's stage once the device's stop has returned: the capture gate may close.
const int kStopped = 1;

typedef std::chrono::steady_clock Clock;

// Hands the device and its context to a thread that stops and uninitialises it; the holder
// is empty afterwards. Null when no thread could be had: the device is then stopped here, and
// the caller closes it.
std::shared_ptr<AbandonableCall> StartRelease(ScopedCaptureDevice& device,
                                              ma_result (*stop)(ma_device*)) {
  std::shared_ptr<AbandonableCall> release = std::make_shared<AbandonableCall>();
  ma_device* handle = device.device;
  std::shared_ptr<CaptureContext> context = device.context;
  // The thread owns the device and its context from the start.
  const bool threaded = StartAbandonableCall(
      release,
      [handle, context, stop](AbandonableCall& call) mutable {
        stop(handle);
        ReachStage(call, kStopped);
        ma_device_uninit(handle);
        delete handle;
        context.reset();
      },
      &gReleasesLeftBehind);
  context.reset();
  if (!threaded) {
    // No thread to spare: release here, unbounded, rather than not at all.
    stop(device.device);
    return nullptr;
  }
  device.device = nullptr;
  device.context.reset();
  device.initialised = false;
  return release;
}

// Both releases; the capture gate is closed on the way when `bridge` is given.
bool Release(ScopedCaptureDevice& device, CaptureBridge* bridge, ma_result (*stop)(ma_device*)) {
  const Clock::time_point start = Clock::now();
  std::shared_ptr<AbandonableCall> release;
  if (device.initialised) {
    release = StartRelease(device, stop);
  }
  if (!release) {
    if (bridge != nullptr) {
      CloseCaptureGate(*bridge, Clock::now() + kBlockWriteWait);
    }
    device.close();
    return true;
  }
  if (bridge != nullptr) {
    // The blocks that the device still delivers while it stops belong to the take.
    WaitForStage(*release, kStopped, start + kDeviceStopWait);
    CloseCaptureGate(*bridge, start + kBlockWriteWait);
  }
  if (WaitForStage(*release, kCallReturned, start + kDeviceReleaseWait)) {
    return true;
  }
  return AbandonCall(*release);
}

}  // namespace

bool ReleaseCaptureDevice(ScopedCaptureDevice& device, CaptureBridge& bridge,
                          ma_result (*stop)(ma_device*)) {
  return Release(device, &bridge, stop);
}

bool ReleaseStartedDevice(ScopedCaptureDevice& device, ma_result (*stop)(ma_device*)) {
  return Release(device, nullptr, stop);
}

int ReleasesLeftBehind() {
  return gReleasesLeftBehind.load();
}
