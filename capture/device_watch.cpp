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
    if (now - watch.lastFrameTime < kLossSeconds) {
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

void NoteBlockInWrite(DeviceWatch& watch, double now) {
  if (!watch.lost) {
    watch.lastFrameTime = now;
  }
}

void NoteDeviceReopened(DeviceWatch& watch, double now) {
  watch.reopenPending = true;
  watch.reopenedAt = now;
}
