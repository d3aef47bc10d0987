#include "capture/device_choice.h"

int FindRequestedDevice(const std::vector<CaptureDeviceEntry>& devices,
                        const std::string& request) {
  // Ids first: a name may look like another device's id, an id is never ambiguous.
  for (size_t i = 0; i < devices.size(); ++i) {
    if (devices[i].id == request) {
      return static_cast<int>(i);
    }
  }
  for (size_t i = 0; i < devices.size(); ++i) {
    if (devices[i].name == request) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void KeepOneDefault(std::vector<CaptureDeviceEntry>& devices) {
  bool seen = false;
  for (CaptureDeviceEntry& device : devices) {
    if (device.isDefault && seen) {
      device.isDefault = false;
    }
    seen = seen || device.isDefault;
  }
}
