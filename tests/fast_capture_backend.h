#pragma once

#include <miniaudio.h>

// A test-only capture back-end, in the manner of the library's null back-end (which the
// product leaves out): it delivers a quiet tone in 16-frame periods, 1 ms apart, with no
// server and no pause between callbacks, so that a callback is nearly always running when
// the shut-down begins. Initialises `device` on a context of that back-end; the context is
// process-wide and made on first use.
ma_result InitFastCaptureDevice(const ma_device_config* config, ma_device* device);
