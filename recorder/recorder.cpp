#include "recorder/recorder.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "capture/capture.h"
#include "capture/level_meter.h"
#include "overlay/overlay.h"
#include "overlay/overlay_state.h"
#include "recorder/command_line.h"
#include "recorder/command_reader.h"
#include "recorder/parent_link.h"
#include "recorder/platform.h"
#include "recorder/scoped_audio.h"
#include "recorder/stop_reason.h"

CaptureCalls LibraryCaptureCalls() {
  CaptureCalls calls;
  calls.initDevice = ma_device_init;
  calls.startDevice = ma_device_start;
  return calls;
}

void RemoveOutputFile(const std::string& outputPath) {
  std::error_code ignored;
  std::filesystem::remove(std::filesystem::path(outputPath), ignored);
}

// Sleeps until 50 ms after now on the monotonic clock, again after any early wake-up.
static void SleepOneTick() {
  typedef std::chrono::steady_clock Clock;
  const Clock::time_point now = Clock::now();
  const Clock::duration tick = std::chrono::milliseconds(50);
  const Clock::time_point deadline =
      now < Clock::time_point::max() - tick ? now + tick : Clock::time_point::max();
  for (Clock::time_point t = now; t < deadline; t = Clock::now()) {
    std::this_thread::sleep_for(std::chrono::ceil<std::chrono::milliseconds>(deadline - t));
  }
}

// Ticks until the command reader sets a reason; returns it.
static StopValue RunMainLoop(StopReason& stopReason, CaptureBridge& bridge) {
  int32_t lastReportedLevel = -1;
  for (;;) {
    const StopValue reason = stopReason.load();
    if (reason != StopValue::None) {
      return reason;
    }
    PumpWindowMessages();
    const int32_t taken = AdvanceLevelMeter(bridge, gOverlayState);
    RequestOverlayRepaint();
    if (LevelLineDue(taken, lastReportedLevel)) {
      WriteLevel(taken);
      lastReportedLevel = taken;
    }
    SleepOneTick();
  }
}

int RunRecorderWith(int argc, char** argv, const CaptureCalls& calls) {
  ConfigureStandardStreams();
  const std::string outputPath = FindOutputPath(argc, argv);
  if (outputPath.empty()) {
    WriteErrorLine("missing --output path");
    return 2;
  }

  ScopedEncoder encoder;
  const ma_encoder_config encoderConfig = MakeEncoderConfig();
  ma_result result = ma_encoder_init_file(outputPath.c_str(), &encoderConfig, &encoder.encoder);
  encoder.initialised = result == MA_SUCCESS;
  if (result != MA_SUCCESS) {
    WriteErrorWithResult("encoder init failed: ", result);
    return 3;
  }

  CaptureBridge bridge;
  bridge.encoder = &encoder.encoder;
  bridge.pendingLevel.store(0);

  ScopedCaptureDevice device;
  const ma_device_config deviceConfig = MakeCaptureConfig(encoder.encoder, &bridge);
  const int quiet = BeginQuietDeviceOpen();
  result = calls.initDevice(nullptr, &deviceConfig, &device.device);
  EndQuietDeviceOpen(quiet);
  device.initialised = result == MA_SUCCESS;
  if (result != MA_SUCCESS) {
    encoder.close();
    RemoveOutputFile(outputPath);
    WriteErrorWithResult("capture device init failed: ", result);
    return 4;
  }

  result = calls.startDevice(&device.device);
  if (result != MA_SUCCESS) {
    device.close();
    encoder.close();
    RemoveOutputFile(outputPath);
    WriteErrorWithResult("capture device start failed: ", result);
    return 5;
  }

  StopReason stopReason(StopValue::None);
  std::thread reader;
  try {
    reader = std::thread(ReadCommands, std::ref(stopReason));
  } catch (const std::system_error& error) {
    // Without the reader nothing could ever end the recording: finish the file cleanly and
    // give up, rather than let the process die with a header that was never completed.
    device.close();
    encoder.close();
    RemoveOutputFile(outputPath);
    WriteErrorWithResult("command reader could not be started: ", error.code().value());
    return 6;
  }

  if (!CreateOverlay()) {
    WriteWarningLine("recording overlay could not be created; keyboard controls remain available");
  }
  WriteReady();

  const StopValue reason = RunMainLoop(stopReason, bridge);

  DestroyOverlay();
  device.close();
  encoder.close();
  reader.join();
  if (reason == StopValue::Cancel) {
    RemoveOutputFile(outputPath);
    WriteCancelled();
  } else {
    WriteStopped(outputPath);
  }
  return 0;
}

int RunRecorder(int argc, char** argv) {
  return RunRecorderWith(argc, argv, LibraryCaptureCalls());
}
