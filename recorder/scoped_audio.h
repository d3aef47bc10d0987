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

// Owns the capture device; close() (also run by the destructor) uninitialises it once, which
// stops a running capture and returns only when no callback runs or will run.
struct ScopedCaptureDevice {
  ma_device device;
  bool initialised;

  ScopedCaptureDevice() : initialised(false) {
    std::memset(&device, 0, sizeof device);
  }
  ~ScopedCaptureDevice() {
    close();
  }
  ScopedCaptureDevice(const ScopedCaptureDevice&) = delete;
  ScopedCaptureDevice& operator=(const ScopedCaptureDevice&) = delete;

  void close() {
    if (initialised) {
      ma_device_uninit(&device);
      initialised = false;
    }
  }
};
