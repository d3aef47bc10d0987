/*
 * Lists capture devices for --list-devices: it enumerates them between BeginQuietDeviceOpen and
 * EndQuietDeviceOpen, then writes one line of JSON per device as the query's answer.
 */
#include "recorder/device_list.h"

#include <string>
#include <vector>

#include "capture/capture_devices.h"
#include "recorder/device_json.h"
#include "recorder/exit_code.h"
#include "recorder/parent_link.h"
#include "recorder/platform.h"

int ListCaptureDevices() {
  std::vector<CaptureDeviceEntry> devices;
  std::vector<ma_device_id> ids;
  const int quiet = BeginQuietDeviceOpen();
  const ma_result result = EnumerateCaptureDevices(devices, ids);
  EndQuietDeviceOpen(quiet);
  if (result != MA_SUCCESS) {
    WriteErrorWithResult("capture devices could not be listed: ", result);
    return kExitDevice;
  }
  // With no devices the text stays empty and is still written, so the exit code then comes from
  // WriteQueryAnswer.
  std::string text;
  for (const CaptureDeviceEntry& device : devices) {
    text += DeviceListJson(device) + "\n";
  }
  return WriteQueryAnswer(text);
}
