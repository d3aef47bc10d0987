#include "capture/device_watch.h"

void StartDeviceWatch(DeviceWatch& watch, uint64_t frames, double now) {
  watch.lastFrames = frames;
  watch.lastFrameTime = now;
  watch.lost = false;
  watch.nextAttempt = now;
  watch.reopenPending = false;
  watch.reopenedAt = now;
  watch.deviceLosses = 0;
}

WatchStep AdvanceDeviceWatch(DeviceWatch& watch, uint64_t frames, double now) {
  if (frames != watch.lastFrames) {
    watch.lastFrames = frames;
    watch.lastFrameTime = now;
    if (watch.lost) {
      watch.lost = false;
      watch.reopenPending = false;
      return WatchStep::Back;
    }
    return WatchStep::None;
  }
  if (!watch.lost) {
    if (now < watch.lastFrameTime + kLossSeconds) {  // the sum NextDeviceLook gives
      return WatchStep::None;
    }
    watch.lost = true;
    ++watch.deviceLosses;
    watch.nextAttempt = now + kReopenEverySeconds;
    return WatchStep::Lost;
  }
  if (now < watch.nextAttempt) {
    return WatchStep::None;
  }
  // Closing a device that is still starting up would never let a slow one deliver.
  if (watch.reopenPending && now - watch.reopenedAt < kFirstBlockSeconds) {
    return WatchStep::None;
  }
  watch.nextAttempt = now + kReopenEverySeconds;
  return WatchStep::Reopen;
}

double NextDeviceLook(const DeviceWatch& watch) {
  // While lost, the looks also notice the frames' return, so they stay at the attempts' pace
  // even while a reopened device has its time for a first block.
  return watch.lost ? watch.nextAttempt : watch.lastFrameTime + kLossSeconds;
}

void NoteDeviceReopened(DeviceWatch& watch, double now) {
  watch.reopenPending = true;
  watch.reopenedAt = now;
}
