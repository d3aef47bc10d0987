#include "recorder/device_release.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "capture/capture_gate.h"
#include "recorder/platform.h"

namespace {

// Shared by the waiting thread and the releasing one, which may outlive the wait.
struct ReleaseProgress {
  std::mutex mutex;
  std::condition_variable changed;
  bool stopped = false;
  bool released = false;
  bool leftBehind = false;  // the wait gave up on it
};

std::atomic<int> gReleasesLeftBehind(0);

// Runs on a thread of its own, which owns the device and its context from the start.
void Release(std::shared_ptr<ReleaseProgress> progress, ma_device* device,
             std::shared_ptr<CaptureContext> context, ma_result (*stop)(ma_device*)) {
  KeepStopSignalsFromThisThread();  // the main thread takes them
  stop(device);
  {
    std::lock_guard<std::mutex> lock(progress->mutex);
    progress->stopped = true;
  }
  progress->changed.notify_all();
  ma_device_uninit(device);
  delete device;
  context.reset();
  {
    std::lock_guard<std::mutex> lock(progress->mutex);
    progress->released = true;
    if (progress->leftBehind) {
      gReleasesLeftBehind.fetch_sub(1);
    }
  }
  progress->changed.notify_all();
}

}  // namespace

bool ReleaseCaptureDevice(ScopedCaptureDevice& device, CaptureBridge& bridge,
                          ma_result (*stop)(ma_device*)) {
  if (!device.initialised) {
    CloseCaptureGate(bridge, std::chrono::steady_clock::now() + kBlockWriteWait);
    device.close();
    return true;
  }
  typedef std::chrono::steady_clock Clock;
  const Clock::time_point start = Clock::now();
  std::shared_ptr<ReleaseProgress> progress = std::make_shared<ReleaseProgress>();
  std::thread releaser;
  try {
    releaser = std::thread(Release, progress, device.device, device.context, stop);
  } catch (const std::system_error&) {
    // No thread to spare: release here, unbounded, rather than not at all.
    stop(device.device);
    CloseCaptureGate(bridge, Clock::now() + kBlockWriteWait);
    device.close();
    return true;
  }
  // The thread owns them now.
  device.device = nullptr;
  device.context.reset();
  device.initialised = false;
  std::unique_lock<std::mutex> lock(progress->mutex);
  // The blocks that the device still delivers while it stops belong to the take.
  progress->changed.wait_until(lock, start + kDeviceStopWait, [&] { return progress->stopped; });
  lock.unlock();
  CloseCaptureGate(bridge, start + kBlockWriteWait);
  lock.lock();
  const bool released = progress->changed.wait_until(lock, start + kDeviceReleaseWait,
                                                     [&] { return progress->released; });
  if (!released) {
    progress->leftBehind = true;
    gReleasesLeftBehind.fetch_add(1);
  }
  lock.unlock();
  if (released) {
    releaser.join();
    return true;
  }
  releaser.detach();
  return false;
}

int ReleasesLeftBehind() {
  return gReleasesLeftBehind.load();
}
