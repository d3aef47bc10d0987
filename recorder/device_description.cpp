#include "recorder/device_description.h"

#include <mutex>

#include "capture/capture_devices.h"
#include "recorder/abandonable_call.h"

struct DeviceDescription {
  // Given before the thread starts, and only read by it.
  std::shared_ptr<CaptureContext> context;
  ma_device_id id;
  bool named;  // opened by `id`; else the default

  // The description's thread; its lock guards the rest.
  std::shared_ptr<AbandonableCall> call = std::make_shared<AbandonableCall>();
  bool described = false;
  CaptureDeviceEntry entry = {"", "", false};
};

static void Describe(DeviceDescription* description, AbandonableCall& call) {
  CaptureDeviceEntry entry = {"", "", false};
  const bool described = DescribeContextCaptureDevice(
      description->context->context, description->named ? &description->id : nullptr, entry);
  entry.isDefault = false;
  HandOverUnlessAbandoned(call, [&] {
    description->entry = entry;
    description->described = described;
  });
}

std::shared_ptr<DeviceDescription> BeginDeviceDescription(const ScopedCaptureDevice& device) {
  if (!device.initialised || !device.context) {
    return nullptr;
  }
  std::shared_ptr<DeviceDescription> description = std::make_shared<DeviceDescription>();
  description->context = device.context;
  description->named = device.device->capture.pID != nullptr;
  description->id = device.device->capture.id;
  if (!StartAbandonableCall(description->call, [description](AbandonableCall& call) {
        Describe(description.get(), call);
      })) {
    return nullptr;  // a DEVICE line fewer, rather than a wait on the server here
  }
  return description;
}

bool DeviceDescriptionDone(DeviceDescription& description, CaptureDeviceEntry& entry,
                           bool& described) {
  std::lock_guard<std::mutex> lock(description.call->mutex);
  const bool done = description.call->reached == kCallReturned;
  if (done) {
    entry = description.entry;
    described = description.described;
  }
  return done;
}
