#pragma once

#include <atomic>
#include <cstdint>

#include <miniaudio.h>

#include "capture/take_account.h"

// What the capture callback receives as user data. Lives in the driver's scope for longer
// than the capture device.
struct CaptureBridge {
  ma_encoder* encoder;                // the open WAV encoder; set once, before the device exists
  std::atomic<int32_t> pendingLevel;  // level of the latest block; 0 once the main thread took it
  std::atomic<bool> paused;           // set by the main thread: no block reaches the file
  uint64_t maxFrames;                 // the file's most frames; 0 for no limit; set once, before
  TakeAccount take;                   // the capture thread's while the device runs
  TakeProgress progress;              // what the main thread reads of it meanwhile
};
