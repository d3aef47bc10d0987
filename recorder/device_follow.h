#pragma once

#include <memory>
#include <string>

#include <miniaudio.h>

#include "capture/capture_bridge.h"
#include "capture/device_choice.h"
#include "capture/device_watch.h"
#include "recorder/device_description.h"
#include "recorder/device_open.h"
#include "recorder/capture_calls.h"
#include "recorder/scoped_audio.h"

// Keeps the take on a device that delivers: reports the device that records (the DEVICE
// line), notices one that stops delivering, opens one again, and reports a move to another.
struct DeviceFollow {
  const CaptureCalls* calls = nullptr;
  DeviceRequest request;  // the device the parent named and was found (pinned), else the default
  ma_device_config config{};  // as for the first opening
  ScopedCaptureDevice* device = nullptr;
  const ScopedEncoder* encoder =
      nullptr;         // a device is opened again only while it is open; null armed
  bool quiet = false;  // armed: the device that records is noted, not written
  CaptureBridge* bridge = nullptr;
  DeviceWatch watch;                              // watch.deviceLosses: the gaps of the take
  CaptureDeviceEntry shown;                       // the device of the last DEVICE line
  std::shared_ptr<DeviceOpening> opening;         // an opening under way, or none
  std::shared_ptr<DeviceDescription> describing;  // the question after a move, or none
  // The lost device's context: its sound server must answer before the next opening.
  std::shared_ptr<CaptureContext> server;
};

// Sets up `follow` for the device that delivers from now on, and writes its DEVICE line.
void StartDeviceFollow(DeviceFollow& follow, double now);

// Once per tick, at `now` on the monotonic clock (seconds): the warning on a loss, the
// attempts to reopen, and a DEVICE line whenever the device that records changes. Never
// waits for an opening, nor for longer than a release's bound. Returns what the watch saw.
WatchStep FollowDevice(DeviceFollow& follow, double now);

// Leaves an opening under way behind: the take ends.
void StopDeviceFollow(DeviceFollow& follow);
