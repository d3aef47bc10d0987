// The recorder with its capture device calls replaced on request, to reach the device
// failure paths that the audio library's null back-end never takes:
//   --fail-init CODE   ma_device_init fails with CODE
//   --fail-start CODE  ma_device_init succeeds, ma_device_start fails with CODE
//   --show-paused      the overlay shows the take as paused from the start
// CODE must lie in the result type's range (-512 to 511).
// Every other argument reaches the recorder unchanged.
#include <cstdlib>
#include <cstring>

#include "overlay/overlay_state.h"
#include "recorder/recorder.h"

static ma_result gInitResult = MA_SUCCESS;
static ma_result gStartResult = MA_SUCCESS;

static ma_result FailingInit(ma_context* context, const ma_device_config* config,
                             ma_device* device) {
  if (gInitResult != MA_SUCCESS) {
    return gInitResult;
  }
  return ma_device_init(context, config, device);
}

static ma_result FailingStart(ma_device* device) {
  if (gStartResult != MA_SUCCESS) {
    return gStartResult;
  }
  return ma_device_start(device);
}

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--show-paused") == 0) {
      gOverlayState.paused = true;
    }
  }
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--fail-init") == 0) {
      gInitResult = static_cast<ma_result>(std::atoi(argv[i + 1]));
    } else if (std::strcmp(argv[i], "--fail-start") == 0) {
      gStartResult = static_cast<ma_result>(std::atoi(argv[i + 1]));
    }
  }
  CaptureCalls calls;
  calls.initDevice = FailingInit;
  calls.startDevice = FailingStart;
  return RunRecorderWith(argc, argv, calls);
}
