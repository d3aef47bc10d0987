#pragma once

#include <atomic>
#include <cstdint>

#include <miniaudio.h>

// What the capture callback receives as user data. Lives in the driver's scope for longer
// than the capture device.
struct CaptureBridge {
  ma_encoder* encoder;                // the open WAV encoder; set once, before the device exists
  std::atomic<int32_t> pendingLevel;  // level of the latest block; 0 once the main thread took it
  std::atomic<uint64_t> framesCaptured;  // every frame delivered so far, by every device
  std::atomic<bool> rerouted;            // the library moved the stream to another device
};
