#include "recorder/device_follow.h"

#include "capture/capture_devices.h"
#include "capture/capture_gate.h"
#include "recorder/device_release.h"
#include "recorder/device_json.h"
#include "recorder/device_open.h"
#include "recorder/parent_link.h"

// Writes the DEVICE line for the device that records now. A back-end that cannot say gives
// empty fields rather than no line: the parent learns that recording goes on.
static void ShowDevice(DeviceFollow& follow) {
  CaptureDeviceEntry entry = {"", "", false};
  if (follow.device->initialised) {
    DescribeCaptureDevice(follow.device->device, entry);
  }
  entry.isDefault = false;
  follow.shown = entry;
  WriteDevice(DeviceJson(entry));
}

// Closes the silent device and opens one again: the one asked for, else the default. The
// encoder stays open, so what the new one captures follows in the same file.
static bool ReopenDevice(DeviceFollow& follow) {
  if (!follow.encoder->initialised) {
    return false;  // the file was completed for a session that ends: nothing may write to it
  }
  if (follow.device->abandoned) {
    return false;  // its storage is still the library's: no device can open in it again
  }
  if (follow.device->initialised &&
      !ReleaseCaptureDevice(*follow.device, *follow.bridge, follow.calls->stopDevice)) {
    return false;
  }
  bool found = false;
  ma_result result = InitRequestedDevice(*follow.calls, follow.request, follow.config,
                                         follow.device->device, found);
  follow.device->initialised = result == MA_SUCCESS;
  if (result != MA_SUCCESS) {
    return false;
  }
  follow.bridge->rerouted.store(false);
  OpenCaptureGate(*follow.bridge);  // the release closed it
  result = follow.calls->startDevice(&follow.device->device);
  if (result != MA_SUCCESS) {
    ReleaseCaptureDevice(*follow.device, *follow.bridge, follow.calls->stopDevice);
    return false;
  }
  return true;
}

void StartDeviceFollow(DeviceFollow& follow, double now) {
  StartDeviceWatch(follow.watch, follow.bridge->framesCaptured.load(), now);
  follow.bridge->rerouted.store(false);
  ShowDevice(follow);
}

void FollowDevice(DeviceFollow& follow, double now) {
  if (CallbackInsideGate(*follow.bridge)) {
    NoteBlockInWrite(follow.watch, now);
  }
  switch (AdvanceDeviceWatch(follow.watch, follow.bridge->framesCaptured.load(), now)) {
    case WatchStep::None:
      break;
    case WatchStep::Lost:
      WriteWarningLine("the microphone stopped delivering audio; waiting for it to return");
      if (ReopenDevice(follow)) {
        NoteDeviceReopened(follow.watch, now);
      }
      return;
    case WatchStep::Reopen:
      if (ReopenDevice(follow)) {
        NoteDeviceReopened(follow.watch, now);
      }
      return;
    case WatchStep::Back:
      follow.bridge->rerouted.store(false);
      ShowDevice(follow);
      return;
  }
  // The system moved the stream (a new default): say so when the device is another one.
  if (follow.bridge->rerouted.exchange(false) && follow.device->initialised) {
    CaptureDeviceEntry entry = {"", "", false};
    if (DescribeCaptureDevice(follow.device->device, entry) &&
        (entry.id != follow.shown.id || entry.name != follow.shown.name)) {
      ShowDevice(follow);
    }
  }
}
