#include "recorder/device_release.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "capture/capture_gate.h"

namespace {

// Shared by the waiting thread and the releasing one, which may outlive the wait.
struct ReleaseProgress {
  std::mutex mutex;
  std::condition_variable changed;
  bool stopped = false;
  bool released = false;
};

void Release(std::shared_ptr<ReleaseProgress> progress, ma_device* device,
             ma_result (*stop)(ma_device*)) {
  stop(device);
  {
    std::lock_guard<std::mutex> lock(progress->mutex);
    progress->stopped = true;
  }
  progress->changed.notify_all();
  ma_device_uninit(device);
  {
    std::lock_guard<std::mutex> lock(progress->mutex);
    progress->released = true;
  }
  progress->changed.notify_all();
}

}  // namespace

bool ReleaseCaptureDevice(ScopedCaptureDevice& device, CaptureBridge& bridge,
                          ma_result (*stop)(ma_device*)) {
  if (!device.initialised) {
    CloseCaptureGate(bridge, std::chrono::steady_clock::now() + kBlockWriteWait);
    return true;
  }
  typedef std::chrono::steady_clock Clock;
  const Clock::time_point start = Clock::now();
  std::shared_ptr<ReleaseProgress> progress = std::make_shared<ReleaseProgress>();
  std::thread releaser;
  try {
    releaser = std::thread(Release, progress, &device.device, stop);
  } catch (const std::system_error&) {
    // No thread to spare: release here, unbounded, rather than not at all.
    stop(&device.device);
    CloseCaptureGate(bridge, Clock::now() + kBlockWriteWait);
    ma_device_uninit(&device.device);
    device.initialised = false;
    return true;
  }
  std::unique_lock<std::mutex> lock(progress->mutex);
  // The blocks that the device still delivers while it stops belong to the take.
  progress->changed.wait_until(lock, start + kDeviceStopWait, [&] { return progress->stopped; });
  lock.unlock();
  CloseCaptureGate(bridge, start + kBlockWriteWait);
  lock.lock();
  const bool released = progress->changed.wait_until(lock, start + kDeviceReleaseWait,
                                                     [&] { return progress->released; });
  lock.unlock();
  device.initialised = false;
  if (released) {
    releaser.join();
    return true;
  }
  releaser.detach();
  device.abandoned = true;
  return false;
}
