#include "recorder/device_follow.h"

#include "capture/capture_gate.h"
#include "recorder/device_description.h"
#include "recorder/device_json.h"
#include "recorder/device_release.h"
#include "recorder/parent_link.h"

// Writes the DEVICE line for the device that records now, as its opening or the last answer
// after a move described it. A back-end that cannot say gives empty fields rather than no
// line: the parent learns that recording goes on.
static void ShowDevice(DeviceFollow& follow) {
  CaptureDeviceEntry entry = {"", "", false};
  if (follow.device->initialised) {
    entry = follow.device->description;
  }
  entry.isDefault = false;
  follow.shown = entry;
  if (!follow.quiet) {
    WriteDevice(DeviceJson(entry));
  }
}

// Releases the silent device, within the release's bound, and starts opening one again: the
// one asked for, else the default. Waits for nothing else; an opening under way goes on.
static void BeginReopen(DeviceFollow& follow) {
  if ((follow.encoder != nullptr && !follow.encoder->initialised) || follow.opening) {
    return;  // a completed file takes no more audio; one opening at a time
  }
  follow.describing.reset();  // about the device that goes
  if (follow.device->initialised) {
    follow.server = follow.device->context;
    ReleaseCaptureDevice(*follow.device, *follow.bridge, follow.calls->stopDevice);
  }
  follow.opening = BeginDeviceOpening(*follow.calls, follow.request, follow.config, follow.server);
}

// Takes a finished opening: its device records from now on, into the same file.
static void TakeOpening(DeviceFollow& follow, double now) {
  std::shared_ptr<DeviceOpening> opening = follow.opening;
  follow.opening.reset();
  if (follow.encoder != nullptr && !follow.encoder->initialised) {
    AbandonDeviceOpening(*opening);  // the file was completed for a session that ends
    return;
  }
  std::string foundId;
  const OpeningResult result = TakeOpenedDevice(*opening, *follow.device, foundId);
  if (result.init != MA_SUCCESS) {
    return;  // the next attempt comes at the watch's pace
  }
  if (result.start != MA_SUCCESS) {
    follow.server = follow.device->context;
    ReleaseCaptureDevice(*follow.device, *follow.bridge, follow.calls->stopDevice);
    return;
  }
  follow.server.reset();
  follow.bridge->rerouted.store(false);
  follow.bridge->device.store(follow.device->device);
  OpenCaptureGate(*follow.bridge);  // the release closed it
  NoteDeviceReopened(follow.watch, now);
}

void StartDeviceFollow(DeviceFollow& follow, double now) {
  StartDeviceWatch(follow.watch, follow.bridge->framesCaptured.load(), now);
  follow.bridge->rerouted.store(false);
  ShowDevice(follow);
}

WatchStep FollowDevice(DeviceFollow& follow, double now) {
  if (follow.opening && DeviceOpeningDone(*follow.opening)) {
    TakeOpening(follow, now);
  }
  const WatchStep step =
      AdvanceDeviceWatch(follow.watch, follow.bridge->framesCaptured.load(), now);
  switch (step) {
    case WatchStep::None:
      break;
    case WatchStep::Lost:
      WriteWarningLine("the microphone stopped delivering audio; waiting for it to return");
      BeginReopen(follow);
      return step;
    case WatchStep::Reopen:
      BeginReopen(follow);
      return step;
    case WatchStep::Back:
      follow.bridge->rerouted.store(false);
      ShowDevice(follow);
      return step;
  }
  // The system moved the stream (a new default): say so when the device is another one. The
  // back-end is asked on a thread of its own; its answer is looked at in the ticks after.
  if (follow.bridge->rerouted.exchange(false) && follow.device->initialised) {
    follow.describing = BeginDeviceDescription(*follow.device);
  }
  CaptureDeviceEntry entry = {"", "", false};
  bool described = false;
  if (follow.describing && DeviceDescriptionDone(*follow.describing, entry, described)) {
    follow.describing.reset();
    if (described && (entry.id != follow.shown.id || entry.name != follow.shown.name)) {
      follow.device->description = entry;
      ShowDevice(follow);
    }
  }
  return step;
}

void StopDeviceFollow(DeviceFollow& follow) {
  follow.describing.reset();
  if (follow.opening) {
    AbandonDeviceOpening(*follow.opening);
    follow.opening.reset();
  }
  follow.server.reset();
}
