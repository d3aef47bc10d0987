#pragma once

#include <string>

#include "capture/device_choice.h"

// The payloads that describe a capture device, each in one place.

// The line of --list-devices: {"id": "...", "name": "...", "default": true|false}, no line end.
std::string DeviceListJson(const CaptureDeviceEntry& device);

// The object of the DEVICE message: {"id": "...", "name": "..."}, no line end.
std::string DeviceJson(const CaptureDeviceEntry& device);
