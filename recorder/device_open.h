#pragma once

#include <memory>
#include <string>

#include <miniaudio.h>

#include "recorder/capture_calls.h"
#include "recorder/scoped_audio.h"

// Which capture device an opening asks for.
struct DeviceRequest {
  std::string name;     // an id, else a name (--device's value); empty for the system's default
  bool pinned = false;  // that device only: when it is missing the opening fails with MA_NO_DEVICE
};

// One opening and start of a capture device, made on a thread of its own: the audio library
// waits with no time limit for a sound server that accepts the connection and never answers,
// at the device's initialisation and at its start, and the caller must be able to leave it
// behind.
struct DeviceOpening;

// Starts opening a device for `request` with `config`, in a new context of the recorder's own
// (the library's order of back-ends). When `server` is given, its sound server must answer
// first (SoundServerAnswers), else the opening fails with MA_FAILED_TO_INIT_BACKEND: the
// library's own attempt leaks when it does not. Standard error is left alone. When no thread
// can be had, the opening is made before this returns.
std::shared_ptr<DeviceOpening> BeginDeviceOpening(const CaptureCalls& calls,
                                                  const DeviceRequest& request,
                                                  const ma_device_config& config,
                                                  const std::shared_ptr<CaptureContext>& server);

// Whether the opening has finished. Never waits.
bool DeviceOpeningDone(DeviceOpening& opening);

// The library's results of an opening: the device's initialisation, then its start (MA_ERROR
// when it never came to one).
struct OpeningResult {
  ma_result init = MA_ERROR;
  ma_result start = MA_ERROR;
};

// The results of a finished opening. After `init` succeeded, the empty `device` holds the
// context, and `foundId` the id of the device that a non-empty request named (empty when it
// named none and the default was opened); after `start` succeeded too, it holds the device,
// started, with its description. A started device's blocks reach the ring only once the
// bridge names it (CaptureBridge::device) and the capture gate is open.
OpeningResult TakeOpenedDevice(DeviceOpening& opening, ScopedCaptureDevice& device,
                               std::string& foundId);

// Gives up an opening that was not taken, finished or not: whatever it opened is released,
// by its own thread when it has not finished yet, else within the bound of a device's
// release (ReleaseStartedDevice).
void AbandonDeviceOpening(DeviceOpening& opening);

// How many openings were given up before they finished and are still inside the library.
int OpeningsLeftBehind();
