/*
 * Builds the JSON texts that describe a capture device; both go through IdAndName, so their id and
 * name fields come out alike.
 */
#include "recorder/device_json.h"

#include "recorder/json_text.h"

static JsonObjectText IdAndName(const CaptureDeviceEntry& device) {
  JsonObjectText object;
  AddJsonString(object, "id", device.id);
  AddJsonString(object, "name", device.name);
  return object;
}

// The list line adds the default flag after id and name.
std::string DeviceListJson(const CaptureDeviceEntry& device) {
  JsonObjectText object = IdAndName(device);
  AddJsonBool(object, "default", device.isDefault);
  return JsonObjectDone(object);
}

std::string DeviceJson(const CaptureDeviceEntry& device) {
  return JsonObjectDone(IdAndName(device));
}
