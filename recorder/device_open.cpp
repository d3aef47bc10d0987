#include "recorder/device_open.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "capture/capture_devices.h"
#include "capture/device_choice.h"
#include "capture/sound_server.h"
#include "recorder/abandonable_call.h"

struct DeviceOpening {
  // Given before the thread starts, and only read by it.
  CaptureCalls calls;
  DeviceRequest request;
  ma_device_config config;
  std::shared_ptr<CaptureContext> server;

  // The opening's thread; its lock guards the rest.
  std::shared_ptr<AbandonableCall> call = std::make_shared<AbandonableCall>();
  ma_result result = MA_ERROR;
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

void ReleaseUnstarted(ma_device* device) {
  if (device != nullptr) {
    ma_device_uninit(device);
    delete device;
  }
}

void Open(DeviceOpening* opening, AbandonableCall& call) {
  std::shared_ptr<CaptureContext> context;
  ma_device* device = nullptr;
  std::string foundId;
  const ma_result result = OpenInNewContext(*opening, context, device, foundId);
  // Asked here, where a server that stops answering holds up no one.
  CaptureDeviceEntry description = {"", "", false};
  if (device != nullptr) {
    DescribeCaptureDevice(*device, description);
    description.isDefault = false;
  }
  const bool handedOver = HandOverUnlessAbandoned(call, [&] {
    opening->result = result;
    opening->foundId = foundId;
    opening->device = device;
    opening->context = context;
    opening->description = description;
  });
  if (!handedOver) {
    ReleaseUnstarted(device);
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

ma_result TakeOpenedDevice(DeviceOpening& opening, ScopedCaptureDevice& device,
                           std::string& foundId) {
  std::lock_guard<std::mutex> lock(opening.call->mutex);
  foundId = opening.foundId;
  if (opening.result == MA_SUCCESS) {
    device.device = opening.device;
    device.context = opening.context;
    device.description = opening.description;
    device.initialised = true;
    opening.device = nullptr;
    opening.context.reset();
  }
  return opening.result;
}

void AbandonDeviceOpening(DeviceOpening& opening) {
  AbandonCall(*opening.call);
  ma_device* device = nullptr;
  {
    std::lock_guard<std::mutex> lock(opening.call->mutex);
    device = opening.device;
    opening.device = nullptr;
  }
  ReleaseUnstarted(device);
  std::lock_guard<std::mutex> lock(opening.call->mutex);
  opening.context.reset();
}

int OpeningsLeftBehind() {
  return gOpeningsLeftBehind.load();
}
