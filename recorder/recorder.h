#pragma once

#include <string>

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

// The whole run: reads the command line, records until the parent stops or cancels, and
// returns the exit code: 0 after a stop or cancel, 2 no path, 3 encoder, 4 device init,
// 5 device start, 6 no command reader, 7 no audio from the device.
int RunRecorder(int argc, char** argv);
int RunRecorderWith(int argc, char** argv, const CaptureCalls& calls);
