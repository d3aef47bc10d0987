#pragma once

#include <string>

#include <miniaudio.h>

#include "recorder/recorder.h"

// Initialises `device` for capture: from the device that `request` names (its id, else its
// name) when `request` is not empty and names one, otherwise from the system's default.
// `found` tells whether the request named a device. Standard error stays quiet while the
// back-ends are tried. Returns the library's result of initialising the device.
ma_result InitRequestedDevice(const CaptureCalls& calls, const std::string& request,
                              const ma_device_config& config, ma_device& device, bool& found);
