#pragma once

#include <atomic>
#include <cstdint>

#include <miniaudio.h>

#include "capture/capture_ring.h"
#include "capture/stream_tap.h"
#include "capture/take_account.h"
#include "capture/take_encoder.h"

// What the capture callback receives as user data. Lives for longer than the capture device:
// the driver keeps it process-wide, since a device whose release never returned may still
// call back at any time.
struct CaptureBridge {
  CaptureRing ring;                   // what the callback captured, on its way to the take's file
  TakeEncoder* encoder;               // the take's open encoder; the writer thread's alone
  std::atomic<int32_t> pendingLevel;  // level of the latest block; 0 once the main thread took it
  // The gate (capture_gate.h): once `closed` is set no callback touches the ring again.
  std::atomic<bool> closed{false};
  std::atomic<int32_t> callbacksInside{0};  // callbacks between entering and leaving the gate
  std::atomic<bool> paused;                 // set by the main thread: no block reaches the file
  uint64_t maxFrames;                       // the file's most frames; 0 for no limit; set per take
  TakeAccount take;                         // the take writer thread's, as it feeds the file
  StreamTap* stream = nullptr;              // what reached the file goes here too; null: no stream
  TakeProgress progress;                    // what the main thread reads of it meanwhile
  std::atomic<uint64_t> framesCaptured;     // every frame delivered so far, by every device
  std::atomic<bool> rerouted;               // the library moved the stream to another device
  std::atomic<bool> everRerouted;           // the same, kept to the end of the run
  // The device whose blocks are the session's: one left behind to a release that has not
  // returned may still call back, and is ignored. Changed only while the gate is closed.
  std::atomic<const ma_device*> device{nullptr};
};
