#include "recorder/device_open.h"

#include <vector>

#include "capture/capture_devices.h"
#include "capture/device_choice.h"
#include "recorder/platform.h"

ma_result InitRequestedDevice(const CaptureCalls& calls, const std::string& request,
                              const ma_device_config& config, ma_device& device, bool& found) {
  const int quiet = BeginQuietDeviceOpen();
  ma_device_config chosen = config;
  found = false;
  std::vector<CaptureDeviceEntry> devices;
  std::vector<ma_device_id> ids;
  if (!request.empty() && EnumerateCaptureDevices(devices, ids) == MA_SUCCESS) {
    const int index = FindRequestedDevice(devices, request);
    if (index >= 0) {
      found = true;
      // The device opens on the same back-end as the listing: both take the library's
      // order, and the first one that can be reached.
      chosen.capture.pDeviceID = &ids[index];
    }
  }
  const ma_result result = calls.initDevice(nullptr, &chosen, &device);
  EndQuietDeviceOpen(quiet);
  return result;
}
