#include "recorder/device_open.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "capture/capture_devices.h"
#include "capture/device_choice.h"
#include "capture/sound_server.h"
#include "recorder/abandonable_call.h"
#include "recorder/device_release.h"

struct DeviceOpening {
  // Given before the thread starts, and only read by it.
  CaptureCalls calls;
  DeviceRequest request;
  ma_device_config config;
  std::shared_ptr<CaptureContext> server;

  // The opening's thread; its lock guards the rest.
  std::shared_ptr<AbandonableCall> call = std::make_shared<AbandonableCall>();
  OpeningResult result;
  std::string foundId;
  ma_device* device = nullptr;
  std::shared_ptr<CaptureContext> context;
  CaptureDeviceEntry description = {"", "", false};
};

namespace {

std::atomic<int> gOpeningsLeftBehind(0);

ma_result OpenInNewContext(const DeviceOpening& opening, std::shared_ptr<CaptureContext>& context,
                           ma_device*& device, std::string& foundId) {
  if (opening.server && !SoundServerAnswers(&opening.server->context)) {
    return MA_FAILED_TO_INIT_BACKEND;
  }
  context = std::make_shared<CaptureContext>();
  ma_result result = ma_context_init(nullptr, 0, nullptr, &context->context);
  context->initialised = result == MA_SUCCESS;
  if (result != MA_SUCCESS) {
    return result;
  }
  ma_device_config chosen = opening.config;
  std::vector<CaptureDeviceEntry> devices;
  std::vector<ma_device_id> ids;
  if (!opening.request.name.empty() &&
      ListContextCaptureDevices(context->context, devices, ids) == MA_SUCCESS) {
    const int index = FindRequestedDevice(devices, opening.request.name);
    if (index >= 0) {
      foundId = devices[index].id;
      chosen.capture.pDeviceID = &ids[index];
    }
  }
  // A missing device is not opened at all: the library's failed opening of one leaks too.
  if (opening.request.pinned && foundId.empty()) {
    return MA_NO_DEVICE;
  }
  device = new ma_device();
  result = opening.calls.initDevice(&context->context, &chosen, device);
  if (result != MA_SUCCESS) {
    delete device;
    device = nullptr;
  }
  return result;
}

// On the opening's own thread: nothing waits for it.
void ReleaseOnThisThread(ma_device* device, ma_result (*stop)(ma_device*), bool started) {
  if (device != nullptr) {
    if (started) {
      stop(device);
    }
    ma_device_uninit(device);
    delete device;
  }
}

void Open(DeviceOpening* opening, AbandonableCall& call) {
  std::shared_ptr<CaptureContext> context;
  ma_device* device = nullptr;
  std::string foundId;
  OpeningResult result;
  result.init = OpenInNewContext(*opening, context, device, foundId);
  // Asked here, where a server that stops answering holds up no one.
  CaptureDeviceEntry description = {"", "", false};
  if (device != nullptr) {
    DescribeCaptureDevice(*device, description);
    description.isDefault = false;
    // Started here too: the start waits for the server as long as the opening does. Its
    // blocks go nowhere until the caller hands the device to the bridge.
    result.start = opening->calls.startDevice(device);
    if (result.start != MA_SUCCESS) {
      ReleaseOnThisThread(device, opening->calls.stopDevice, false);
      device = nullptr;
    }
  }
  const bool handedOver = HandOverUnlessAbandoned(call, [&] {
    opening->result = result;
    opening->foundId = foundId;
    opening->device = device;
    opening->context = context;
    opening->description = description;
  });
  if (!handedOver) {
    ReleaseOnThisThread(device, opening->calls.stopDevice, true);
  }
}

}  // namespace

std::shared_ptr<DeviceOpening> BeginDeviceOpening(const CaptureCalls& calls,
                                                  const DeviceRequest& request,
                                                  const ma_device_config& config,
                                                  const std::shared_ptr<CaptureContext>& server) {
  std::shared_ptr<DeviceOpening> opening = std::make_shared<DeviceOpening>();
  opening->calls = calls;
  opening->request = request;
  opening->config = config;
  opening->server = server;
  // The thread holds the opening until it returns, so that one given up on has it still.
  const bool threaded = StartAbandonableCall(
      opening->call, [opening](AbandonableCall& call) { Open(opening.get(), call); },
      &gOpeningsLeftBehind);
  if (!threaded) {
    Open(opening.get(), *opening->call);  // no thread to spare: unbounded, rather than not at all
  }
  return opening;
}

bool DeviceOpeningDone(DeviceOpening& opening) {
  return StageReached(*opening.call, kCallReturned);
}

OpeningResult TakeOpenedDevice(DeviceOpening& opening, ScopedCaptureDevice& device,
                               std::string& foundId) {
  std::lock_guard<std::mutex> lock(opening.call->mutex);
  foundId = opening.foundId;
  if (opening.result.init == MA_SUCCESS) {
    device.context = opening.context;
    opening.context.reset();
  }
  if (opening.device != nullptr) {
    device.device = opening.device;
    device.description = opening.description;
    device.initialised = true;
    opening.device = nullptr;
  }
  return opening.result;
}

void AbandonDeviceOpening(DeviceOpening& opening) {
  AbandonCall(*opening.call);
  ScopedCaptureDevice device;
  ma_result (*stop)(ma_device*) = nullptr;
  {
    std::lock_guard<std::mutex> lock(opening.call->mutex);
    device.device = opening.device;
    device.context = opening.context;
    device.initialised = opening.device != nullptr;
    stop = opening.calls.stopDevice;
    opening.device = nullptr;
    opening.context.reset();
  }
  // A started device, whose stop may wait on a server that stopped answering.
  ReleaseStartedDevice(device, stop);
}

int OpeningsLeftBehind() {
  return gOpeningsLeftBehind.load();
}
