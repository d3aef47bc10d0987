#pragma once

#include <chrono>

#include <miniaudio.h>

#include "capture/capture_bridge.h"
#include "recorder/scoped_audio.h"

// How long the shut-down waits for the audio library: for the device's stop, then for the
// whole release. Beyond that the device is abandoned, so that the take always ends.
constexpr std::chrono::milliseconds kDeviceStopWait(250);
constexpr std::chrono::milliseconds kDeviceReleaseWait(500);

// Ends capture into the encoder within kDeviceReleaseWait, whatever the audio library does.
// The device is stopped (`stop`: the library's ma_device_stop, or a test's) and then
// uninitialised on a thread of its own. The capture gate is closed once the stop has
// returned, or kDeviceStopWait has passed: from then on no callback touches the encoder, and
// the caller may close it. Returns true when the device was released in time; false when it
// was left behind to a release that has not returned, which frees the device and lets go of
// its context whenever it does return. Either way the holder is empty afterwards. Does
// nothing but close the gate when the device is not initialised.
bool ReleaseCaptureDevice(ScopedCaptureDevice& device, CaptureBridge& bridge,
                          ma_result (*stop)(ma_device*));

// The same for a device that the bridge never named (an opening given up after it started),
// within kDeviceReleaseWait; the capture gate is left alone.
bool ReleaseStartedDevice(ScopedCaptureDevice& device, ma_result (*stop)(ma_device*));

// How many releases were left behind and have not returned yet.
int ReleasesLeftBehind();
