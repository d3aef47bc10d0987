#include "recorder/recorder.h"

#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "capture/capture.h"
#include "capture/level_meter.h"
#include "capture/live_header.h"
#include "capture/system_files.h"
#include "overlay/overlay.h"
#include "overlay/overlay_state.h"
#include "recorder/command_line.h"
#include "recorder/command_reader.h"
#include "recorder/device_follow.h"
#include "recorder/device_list.h"
#include "recorder/device_open.h"
#include "recorder/output_path.h"
#include "recorder/output_writer.h"
#include "recorder/parent_link.h"
#include "recorder/platform.h"
#include "recorder/scoped_audio.h"
#include "recorder/stop_reason.h"
#include "recorder/stop_request.h"
#include "recorder/usage.h"

// Process-wide, not on the driver's stack: the command reader may still be blocked in a
// read when the process ends, and a signal may come at any time.
static StopReason gStopReason(StopValue::None);
static std::atomic<bool> gReaderFinished(false);

CaptureCalls LibraryCaptureCalls() {
  CaptureCalls calls;
  calls.initDevice = ma_device_init;
  calls.startDevice = ma_device_start;
  return calls;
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

// Seconds on the monotonic clock.
static double MonotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Ticks until a command or a stop request sets a reason; returns it.
static StopValue RunMainLoop(StopReason& stopReason, CaptureBridge& bridge,
                             const LiveHeaderFiles& files, DeviceFollow& follow) {
  int32_t lastReportedLevel = -1;
  bool writeFailureReported = false;
  for (;;) {
    const StopValue reason = stopReason.load();
    if (reason != StopValue::None) {
      return reason;
    }
    PumpWindowMessages();
    FollowDevice(follow, MonotonicSeconds());
    if (!writeFailureReported && files.writeFailed.load()) {
      WriteWarningLine(
          "writing the recording failed; the file keeps the audio written before the failure");
      writeFailureReported = true;
    }
    const int32_t taken = AdvanceLevelMeter(bridge, gOverlayState);
    RequestOverlayRepaint();
    if (LevelLineDue(taken, lastReportedLevel)) {
      WriteLevel(taken);
      lastReportedLevel = taken;
    }
    SleepOneTick();
  }
}

// A device that delivers nothing leaves the library's worker waiting on the sound server,
// and uninitialising it without a stop first would wait for ever.
static void StopBeforeClose(ScopedCaptureDevice& device) {
  if (device.initialised) {
    ma_device_stop(&device.device);
  }
}

static bool HasFrames(const CaptureBridge& bridge) {
  return bridge.framesCaptured.load() > 0;
}

// How the wait for the first captured frames ended.
enum class FirstFrames { Arrived, Cancelled, NoAudio };

// Waits for the first captured frames, for up to 5 s, as READY promises live audio. A
// command or a stop request before them shortens the wait to at most one more second: the
// first words may be on their way, so READY and the final line come as they always did,
// but the request is honoured soon. A cancel whose wait ends without frames is Cancelled.
static FirstFrames WaitForFirstFrames(StopReason& stopReason, const CaptureBridge& bridge) {
  const double kNoAudioSeconds = 5.0;
  double deadline = MonotonicSeconds() + kNoAudioSeconds;
  bool requestSeen = false;
  for (;;) {
    if (HasFrames(bridge)) {
      return FirstFrames::Arrived;
    }
    const StopValue reason = stopReason.load();
    const double now = MonotonicSeconds();
    if (reason != StopValue::None && !requestSeen) {
      requestSeen = true;
      deadline = deadline < now + 1.0 ? deadline : now + 1.0;
    }
    if (now >= deadline) {
      return reason == StopValue::Cancel ? FirstFrames::Cancelled : FirstFrames::NoAudio;
    }
    PumpWindowMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

static void ReadCommandsThenFinish(StopReason* stopReason) {
  ReadCommands(*stopReason);
  gReaderFinished.store(true);
}

// Reads the command line into `line`. Returns the exit code of a run that ends here (help,
// version, the device list, a bad command line), or -1 when there is a take to record.
static int ReadCommandLine(int argc, char** argv, CommandLine& line) {
  const std::vector<std::string> arguments = ArgumentsAsUtf8(argc, argv);
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) {
    pointers.push_back(argument.c_str());
  }
  std::string badOption;
  switch (ParseCommandLine(static_cast<int>(pointers.size()), pointers.data(), line, badOption)) {
    case CommandLineResult::Record:
      return -1;
    case CommandLineResult::ShowHelp:
      WriteText(UsageText());
      return 0;
    case CommandLineResult::ShowVersion:
      WriteText(VersionLine());
      return 0;
    case CommandLineResult::ListDevices:
      return ListCaptureDevices();
    case CommandLineResult::MissingPath:
      WriteErrorLine("missing --output path");
      return 2;
    case CommandLineResult::InvalidValue:
      break;
  }
  WriteErrorLine(("invalid value for " + badOption).c_str());
  return 2;
}

struct Recording {
  ScopedCaptureDevice* device;
  ScopedEncoder* encoder;
};

// The session is ending and the system ends the process next: complete the file now.
static void FinishRecordingNow(void* context) {
  Recording* recording = static_cast<Recording*>(context);
  recording->device->close();
  recording->encoder->close();
}

int RunRecorderWith(int argc, char** argv, const CaptureCalls& calls) {
  ConfigureStandardStreams();
  CommandLine line;
  const int early = ReadCommandLine(argc, argv, line);
  if (early >= 0) {
    return early;
  }
  OutputPath outputPath;
  if (!FindOutputFile(argc, argv, line.outputIndex, outputPath)) {
    WriteErrorLine("missing --output path");
    return 2;
  }

  // Declared before the encoder, which writes through it until it is closed.
  LiveHeaderFiles files;
  InitLiveHeaderFiles(files, SystemFiles());
  ScopedEncoder encoder;
  const ma_encoder_config encoderConfig = MakeEncoderConfig();
  ma_result result = OpenOutputEncoder(outputPath, files, encoderConfig, encoder.encoder);
  encoder.initialised = result == MA_SUCCESS;
  if (result != MA_SUCCESS) {
    WriteErrorWithResult("encoder init failed: ", result);
    return 3;
  }

  CaptureBridge bridge;
  bridge.encoder = &encoder.encoder;
  bridge.pendingLevel.store(0);
  bridge.framesCaptured.store(0);
  bridge.rerouted.store(false);

  ScopedCaptureDevice device;
  const ma_device_config deviceConfig = MakeCaptureConfig(encoder.encoder, &bridge);
  bool requestFound = false;
  result = InitRequestedDevice(calls, line.device, deviceConfig, device.device, requestFound);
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

  StopReason& stopReason = gStopReason;
  stopReason.store(StopValue::None);
  AttachStopRequests(&stopReason);
  InstallStopSignals();
  Recording recording = {&device, &encoder};
  SetSessionEndHandler(FinishRecordingNow, &recording);
  std::thread reader;
  try {
    reader = std::thread(ReadCommandsThenFinish, &stopReason);
  } catch (const std::system_error& error) {
    // Without the reader nothing could ever end the recording: finish the file cleanly and
    // give up, rather than let the process die with a header that was never completed.
    SetSessionEndHandler(nullptr, nullptr);
    device.close();
    encoder.close();
    RemoveOutputFile(outputPath);
    WriteErrorWithResult("command reader could not be started: ", error.code().value());
    return 6;
  }

  if (!line.device.empty() && !requestFound) {
    WriteWarningLine(
        ("capture device not found: " + line.device + "; recording from the default microphone")
            .c_str());
  }
  if (!CreateOverlay()) {
    WriteWarningLine("recording overlay could not be created; keyboard controls remain available");
  }
  StartOutputWriter();

  const FirstFrames first = WaitForFirstFrames(stopReason, bridge);
  if (first == FirstFrames::NoAudio) {
    // Nothing came: no READY, and no recording to keep.
    DestroyOverlay();
    SetSessionEndHandler(nullptr, nullptr);
    StopBeforeClose(device);
    device.close();
    encoder.close();
    RemoveOutputFile(outputPath);
    WriteErrorLine("capture device delivered no audio");
    FinishOutputWriter();
    if (gReaderFinished.load()) {
      reader.join();
    } else {
      reader.detach();
    }
    return 7;
  }
  // Its watch's deviceLosses counts the take's gaps.
  DeviceFollow follow = {&calls, line.device, deviceConfig, &device, &encoder, &bridge, {}, {}};
  StopValue reason = StopValue::Cancel;  // cancelled with no frames: no READY
  if (first == FirstFrames::Arrived) {
    WriteReady();
    StartDeviceFollow(follow, MonotonicSeconds());
    reason = RunMainLoop(stopReason, bridge, files, follow);
  }

  DestroyOverlay();
  SetSessionEndHandler(nullptr, nullptr);
  StopBeforeClose(device);
  device.close();
  encoder.close();
  // A reason that came from a signal or the overlay leaves the reader blocked in a read of
  // an input that stays open. It holds no lock and touches nothing but process-wide
  // atomics, so the process may end without it.
  if (gReaderFinished.load()) {
    reader.join();
  } else {
    reader.detach();
  }
  if (reason == StopValue::Cancel) {
    RemoveOutputFile(outputPath);
    WriteCancelled();
  } else {
    WriteStopped(outputPath.forParent);
  }
  FinishOutputWriter();
  SignalShutDownFinished();
  return 0;
}

int RunRecorder(int argc, char** argv) {
  return RunRecorderWith(argc, argv, LibraryCaptureCalls());
}
