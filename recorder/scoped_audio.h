#pragma once

#include <cstring>
#include <memory>

#include <miniaudio.h>

#include "capture/device_choice.h"
#include "capture/take_encoder.h"

// Owns the take's encoder; close() (also run by the destructor) finishes it once, which
// writes the final header fields, flushes the file to its device and closes it.
struct ScopedEncoder {
  TakeEncoder encoder;
  bool initialised;

  ScopedEncoder() : initialised(false) {
    std::memset(&encoder, 0, sizeof encoder);
  }
  ~ScopedEncoder() {
    close();
  }
  ScopedEncoder(const ScopedEncoder&) = delete;
  ScopedEncoder& operator=(const ScopedEncoder&) = delete;

  void close() {
    if (initialised) {
      FinishTakeEncoder(encoder);
      initialised = false;
    }
  }
};

// A context of the audio library's own that the recorder made. The devices opened in it and
// the check that its sound server still answers share it; the last to let go uninitialises it.
struct CaptureContext {
  ma_context context;
  bool initialised;

  CaptureContext() : initialised(false) {
    std::memset(&context, 0, sizeof context);
  }
  ~CaptureContext() {
    if (initialised) {
      ma_context_uninit(&context);
    }
  }
  CaptureContext(const CaptureContext&) = delete;
  CaptureContext& operator=(const CaptureContext&) = delete;
};

// Owns the capture device; close() (also run by the destructor) stops it and uninitialises
// it once, and returns only when no callback runs or will run. Each opening gets a device of
// its own on the heap, with its context: a release that never returns (ReleaseCaptureDevice)
// leaves both to its thread, since the audio library may still use them, and the next
// opening is not held up by them.
struct ScopedCaptureDevice {
  ma_device* device;                        // null when no device is open
  std::shared_ptr<CaptureContext> context;  // the context it was opened in
  // Which device it records from, as the back-end said at the opening (empty fields when it
  // could not say): the DEVICE line is written from it, never asked of a server that may
  // have stopped answering.
  CaptureDeviceEntry description;
  bool initialised;

  ScopedCaptureDevice() : device(nullptr), description{"", "", false}, initialised(false) {}
  ~ScopedCaptureDevice() {
    close();
  }
  ScopedCaptureDevice(const ScopedCaptureDevice&) = delete;
  ScopedCaptureDevice& operator=(const ScopedCaptureDevice&) = delete;

  void close() {
    if (initialised) {
      // Stopping first wakes a back-end loop that waits for audio: uninit alone may wait for
      // ever when the audio server has gone (PulseAudio).
      ma_device_stop(device);
      ma_device_uninit(device);
      initialised = false;
    }
    delete device;
    device = nullptr;
    context.reset();
    description = CaptureDeviceEntry{"", "", false};
  }
};
