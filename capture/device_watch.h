#pragma once

#include <cstdint>

// Notices a capture device that stopped delivering, and paces the attempts to open one
// again. Pure: the driver passes in the frame count and the monotonic clock's seconds.
struct DeviceWatch {
  uint64_t lastFrames;   // the frame count seen last
  double lastFrameTime;  // when it last grew (or when the watch began)
  bool lost;             // no frames for kLossSeconds; a reopen is being tried
  double nextAttempt;    // when the next reopen may be tried, while lost
  bool reopenPending;    // a reopened device has not delivered yet
  double reopenedAt;     // when that device was opened
  int deviceLosses;      // losses so far in the take: the TAKE line's gaps
};

// What the driver does after one look at the frame count.
enum class WatchStep {
  None,    // nothing to do
  Lost,    // frames stopped: warn once, then reopen as for Reopen
  Reopen,  // still lost: close the device and open one again
  Back,    // frames again after a loss: say which device records
};

const double kLossSeconds = 1.0;         // no frames for this long is a loss
const double kReopenEverySeconds = 0.5;  // about twice a second while lost
const double kFirstBlockSeconds = 2.0;   // a device just opened may take this long to deliver

// A watch that starts at `now` with `frames` captured so far.
void StartDeviceWatch(DeviceWatch& watch, uint64_t frames, double now);

// One look at the frames captured so far at `now`.
WatchStep AdvanceDeviceWatch(DeviceWatch& watch, uint64_t frames, double now);

// When the next look can change what the watch says, on the same clock: the moment a loss
// would be due, or the next reopen attempt while lost. A driver that waits for events may
// sleep until then; frames that keep coming need no look.
double NextDeviceLook(const DeviceWatch& watch);

// A device was opened again at `now`: it gets kFirstBlockSeconds before the next attempt.
void NoteDeviceReopened(DeviceWatch& watch, double now);
