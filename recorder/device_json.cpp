#include "recorder/device_json.h"

#include "recorder/json_text.h"

static std::string IdAndName(const CaptureDeviceEntry& device) {
  std::string out = "{\"id\": ";
  AppendJsonString(out, device.id);
  out += ", \"name\": ";
  AppendJsonString(out, device.name);
  return out;
}

std::string DeviceListJson(const CaptureDeviceEntry& device) {
  return IdAndName(device) + (device.isDefault ? ", \"default\": true}" : ", \"default\": false}");
}

std::string DeviceJson(const CaptureDeviceEntry& device) {
  return IdAndName(device) + "}";
}
