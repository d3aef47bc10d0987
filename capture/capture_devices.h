#pragma once

#include <vector>

#include <miniaudio.h>

#include "capture/device_choice.h"

// The capture devices of the first back-end, in the library's order, that names a default
// capture device, each with the library's id to open it by (`ids[i]` for `devices[i]`),
// exactly one of them marked as the default. Returns MA_SUCCESS; MA_NO_DEVICE when back-ends
// answered but none named a default; otherwise the first back-end's failure (MA_NO_BACKEND
// when none is built in).
ma_result EnumerateCaptureDevices(std::vector<CaptureDeviceEntry>& devices,
                                  std::vector<ma_device_id>& ids);

// The capture devices that `context` knows, as EnumerateCaptureDevices gives them for its
// back-end. Returns MA_SUCCESS or the library's result code.
ma_result ListContextCaptureDevices(ma_context& context, std::vector<CaptureDeviceEntry>& devices,
                                    std::vector<ma_device_id>& ids);

// Which device `device` records from now: its id and name as the back-end reports them
// (for the default device, the system's current default). False when it cannot say.
bool DescribeCaptureDevice(ma_device& device, CaptureDeviceEntry& entry);

// Which device the one opened in `context` by `id` (null: the default) records from now, as
// DescribeCaptureDevice says it, without the device itself: for a thread that may outlive the
// device. False when the back-end cannot say.
bool DescribeContextCaptureDevice(ma_context& context, const ma_device_id* id,
                                  CaptureDeviceEntry& entry);
