#pragma once

#include <cstring>

#include <miniaudio.h>

// Owns the WAV encoder; close() (also run by the destructor) uninitialises it once, which
// writes the final sizes into the header and closes the file.
struct ScopedEncoder {
  ma_encoder encoder;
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
      ma_encoder_uninit(&encoder);
      initialised = false;
    }
  }
};

// Owns the capture device; close() (also run by the destructor) stops it and uninitialises
// it once, and returns only when no callback runs or will run. The device itself lives on
// the heap: a release that never returns (ReleaseCaptureDevice) abandons it there, since the
// audio library's thread may still use it.
struct ScopedCaptureDevice {
  ma_device& device;
  bool initialised;
  bool abandoned;  // given up to a release that did not return; never freed

  ScopedCaptureDevice() : device(*new ma_device()), initialised(false), abandoned(false) {}
  ~ScopedCaptureDevice() {
    close();
    if (!abandoned) {
      delete &device;
    }
  }
  ScopedCaptureDevice(const ScopedCaptureDevice&) = delete;
  ScopedCaptureDevice& operator=(const ScopedCaptureDevice&) = delete;

  void close() {
    if (initialised) {
      // Stopping first wakes a back-end loop that waits for audio: uninit alone may wait for
      // ever when the audio server has gone (PulseAudio).
      ma_device_stop(&device);
      ma_device_uninit(&device);
      initialised = false;
    }
  }
};
