/*
 * Lists capture devices through the audio library, one back-end at a time in the library's order,
 * and keeps the first list that marks a default device. Each back-end gets its own context, which
 * is opened for one listing and released straight after; entries and library ids are appended in
 * step, so `devices[i]` and `ids[i]` always describe the same device. The describe functions turn
 * an open device's or context's current device info into an entry in the same way as the listing
 * does.
 */
#include "capture/capture_devices.h"

#include "capture/device_id.h"

// The id text depends on `backend`, because DeviceIdText reads the member of the id that belongs
// to that back-end.
static CaptureDeviceEntry EntryOf(ma_backend backend, const ma_device_info& info) {
  CaptureDeviceEntry entry;
  entry.id = DeviceIdText(backend, info.id);
  entry.name = info.name;
  entry.isDefault = info.isDefault != MA_FALSE;
  return entry;
}

ma_result ListContextCaptureDevices(ma_context& context, std::vector<CaptureDeviceEntry>& devices,
                                    std::vector<ma_device_id>& ids) {
  ma_device_info* captureInfos = nullptr;
  ma_uint32 captureCount = 0;
  const ma_result result =
      ma_context_get_devices(&context, nullptr, nullptr, &captureInfos, &captureCount);
  if (result == MA_SUCCESS) {
    for (ma_uint32 i = 0; i < captureCount; ++i) {
      // Appends and never clears, so the caller decides whether earlier entries stay; both vectors
      // grow in the same iteration and stay paired.
      devices.push_back(EntryOf(context.backend, captureInfos[i]));
      ids.push_back(captureInfos[i].id);
    }
    KeepOneDefault(devices);
  }
  return result;
}

// The capture devices of one back-end; MA_SUCCESS or the library's result code.
static ma_result ListBackend(ma_backend backend, std::vector<CaptureDeviceEntry>& devices,
                             std::vector<ma_device_id>& ids) {
  ma_context context;
  // A context for this one back-end (count 1); the entries and ids are copied out before it is
  // released.
  ma_result result = ma_context_init(&backend, 1, nullptr, &context);
  if (result != MA_SUCCESS) {
    return result;
  }
  result = ListContextCaptureDevices(context, devices, ids);
  ma_context_uninit(&context);
  return result;
}

static bool HasDefault(const std::vector<CaptureDeviceEntry>& devices) {
  for (const CaptureDeviceEntry& device : devices) {
    if (device.isDefault) {
      return true;
    }
  }
  return false;
}

ma_result EnumerateCaptureDevices(std::vector<CaptureDeviceEntry>& devices,
                                  std::vector<ma_device_id>& ids) {
  // Sized to hold every back-end value up to ma_backend_null.
  ma_backend backends[ma_backend_null + 1];
  size_t count = 0;
  ma_result result =
      ma_get_enabled_backends(backends, sizeof backends / sizeof backends[0], &count);
  if (result != MA_SUCCESS) {
    return result;
  }
  // A back-end that answers without naming a default capture device is not the audio
  // system: with no sound server, ALSA lists its plugins, none of which records.
  ma_result failure = MA_NO_BACKEND;
  for (size_t i = 0; i < count; ++i) {
    devices.clear();
    ids.clear();
    result = ListBackend(backends[i], devices, ids);
    if (result == MA_SUCCESS && HasDefault(devices)) {
      return MA_SUCCESS;
    }
    // The first failure sticks until some back-end answers; an answer without a default then
    // reports MA_NO_DEVICE for good. For example, if A fails with code E and B answers, the result
    // is MA_NO_DEVICE.
    if (result == MA_SUCCESS || failure == MA_NO_BACKEND) {
      failure = result == MA_SUCCESS ? MA_NO_DEVICE : result;
    }
  }
  // A failure leaves both vectors empty, not holding the last back-end's list without a default.
  devices.clear();
  ids.clear();
  return failure;
}

bool DescribeCaptureDevice(ma_device& device, CaptureDeviceEntry& entry) {
  ma_device_info info;
  if (ma_device_get_info(&device, ma_device_type_capture, &info) != MA_SUCCESS) {
    return false;
  }
  // The device's own context back-end is used, so the id text matches the one the listing gave.
  entry = EntryOf(device.pContext->backend, info);
  return true;
}

bool DescribeContextCaptureDevice(ma_context& context, const ma_device_id* id,
                                  CaptureDeviceEntry& entry) {
  ma_device_info info;
  // A null `id` asks about the default device.
  if (ma_context_get_device_info(&context, ma_device_type_capture, id, &info) != MA_SUCCESS) {
    return false;
  }
  entry = EntryOf(context.backend, info);
  return true;
}
