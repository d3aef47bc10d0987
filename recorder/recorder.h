#pragma once

#include <string>

#include <miniaudio.h>

// The two capture device calls whose failures end the start-up with their own exit codes.
// A seam: the program uses the audio library's own; a test build can make either fail.
struct CaptureCalls {
  ma_result (*initDevice)(ma_context* context, const ma_device_config* config, ma_device* device);
  ma_result (*startDevice)(ma_device* device);
};

// The audio library's own device calls.
CaptureCalls LibraryCaptureCalls();

// The whole run: reads the command line, records until the parent stops or cancels, and
// returns the exit code: 0 after a stop or cancel, 2 no path, 3 encoder, 4 device init,
// 5 device start, 6 no command reader, 7 no audio from the device.
int RunRecorder(int argc, char** argv);
int RunRecorderWith(int argc, char** argv, const CaptureCalls& calls);
