#include "recorder/device_open.h"

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "capture/capture_devices.h"
#include "capture/device_choice.h"
#include "capture/sound_server.h"
#include "recorder/platform.h"

struct DeviceOpening {
  // Given before the thread starts, and only read by it.
  CaptureCalls calls;
  DeviceRequest request;
  ma_device_config config;
  std::shared_ptr<CaptureContext> server;

  std::mutex mutex;  // guards the rest
  bool done = false;
  bool abandoned = false;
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

void Open(std::shared_ptr<DeviceOpening> opening) {
  KeepStopSignalsFromThisThread();  // the main thread takes them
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
  std::unique_lock<std::mutex> lock(opening->mutex);
  if (opening->abandoned) {
    lock.unlock();
    ReleaseUnstarted(device);
    gOpeningsLeftBehind.fetch_sub(1);
    return;
  }
  opening->result = result;
  opening->foundId = foundId;
  opening->device = device;
  opening->context = context;
  opening->description = description;
  opening->done = true;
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
  try {
    std::thread(Open, opening).detach();
  } catch (const std::system_error&) {
    Open(opening);  // no thread to spare: open here, unbounded, rather than not at all
  }
  return opening;
}

bool DeviceOpeningDone(DeviceOpening& opening) {
  std::lock_guard<std::mutex> lock(opening.mutex);
  return opening.done;
}

ma_result TakeOpenedDevice(DeviceOpening& opening, ScopedCaptureDevice& device,
                           std::string& foundId) {
  std::lock_guard<std::mutex> lock(opening.mutex);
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
  ma_device* device = nullptr;
  {
    std::lock_guard<std::mutex> lock(opening.mutex);
    if (!opening.done) {
      gOpeningsLeftBehind.fetch_add(1);
    }
    opening.abandoned = true;
    device = opening.device;
    opening.device = nullptr;
  }
  ReleaseUnstarted(device);
  std::lock_guard<std::mutex> lock(opening.mutex);
  opening.context.reset();
}

int OpeningsLeftBehind() {
  return gOpeningsLeftBehind.load();
}
