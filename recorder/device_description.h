#pragma once

#include <memory>

#include "capture/device_choice.h"
#include "recorder/scoped_audio.h"

// One question to the back-end of which device an open capture device records from now (the
// system moved its stream), asked on a thread of its own: a sound server that accepts the
// connection and never answers holds up that thread, never the caller. The thread keeps the
// device's context alive, so the device itself may be released meanwhile.
struct DeviceDescription;

// Starts asking about `device`. Null when no thread could be had: the question is not asked.
std::shared_ptr<DeviceDescription> BeginDeviceDescription(const ScopedCaptureDevice& device);

// Whether the answer is in. Never waits. When it is, `entry` holds it and `described` says
// whether the back-end could say at all.
bool DeviceDescriptionDone(DeviceDescription& description, CaptureDeviceEntry& entry,
                           bool& described);
