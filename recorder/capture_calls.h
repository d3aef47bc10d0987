#pragma once

#include <miniaudio.h>

// The capture device calls and the file layer under the recording. A seam: the program uses
// the audio library's own and the system's files; a test build can make a call fail or hang,
// or a write fail.
struct CaptureCalls {
  ma_result (*initDevice)(ma_context* context, const ma_device_config* config, ma_device* device);
  ma_result (*startDevice)(ma_device* device);
  ma_result (*stopDevice)(ma_device* device);  // at the shut-down, before the device's release
  ma_vfs* files;                               // the layer under the live header (SystemFiles)
};

// The audio library's own device calls and the system's files.
CaptureCalls LibraryCaptureCalls();
