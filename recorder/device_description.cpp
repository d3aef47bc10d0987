#include "recorder/device_description.h"

#include <mutex>
#include <system_error>
#include <thread>

#include "capture/capture_devices.h"
#include "recorder/platform.h"

struct DeviceDescription {
  // Given before the thread starts, and only read by it.
  std::shared_ptr<CaptureContext> context;
  ma_device_id id;
  bool named;  // opened by `id`; else the default

  std::mutex mutex;  // guards the rest
  bool done = false;
  bool described = false;
  CaptureDeviceEntry entry = {"", "", false};
};

static void Describe(std::shared_ptr<DeviceDescription> description) {
  KeepStopSignalsFromThisThread();  // the main thread takes them
  CaptureDeviceEntry entry = {"", "", false};
  const bool described = DescribeContextCaptureDevice(
      description->context->context, description->named ? &description->id : nullptr, entry);
  entry.isDefault = false;
  std::lock_guard<std::mutex> lock(description->mutex);
  description->entry = entry;
  description->described = described;
  description->done = true;
}

std::shared_ptr<DeviceDescription> BeginDeviceDescription(const ScopedCaptureDevice& device) {
  if (!device.initialised || !device.context) {
    return nullptr;
  }
  std::shared_ptr<DeviceDescription> description = std::make_shared<DeviceDescription>();
  description->context = device.context;
  description->named = device.device->capture.pID != nullptr;
  description->id = device.device->capture.id;
  try {
    std::thread(Describe, description).detach();
  } catch (const std::system_error&) {
    return nullptr;  // a DEVICE line fewer, rather than a wait on the server here
  }
  return description;
}

bool DeviceDescriptionDone(DeviceDescription& description, CaptureDeviceEntry& entry,
                           bool& described) {
  std::lock_guard<std::mutex> lock(description.mutex);
  if (description.done) {
    entry = description.entry;
    described = description.described;
  }
  return description.done;
}
