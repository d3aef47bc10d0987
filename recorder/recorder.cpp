#include "recorder/recorder.h"

#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "capture/capture.h"
#include "capture/capture_gate.h"
#include "capture/take_account.h"
#include "capture/level_meter.h"
#include "capture/live_header.h"
#include "capture/system_files.h"
#include "overlay/overlay.h"
#include "overlay/overlay_options.h"
#include "overlay/overlay_state.h"
#include "recorder/auto_stop.h"
#include "recorder/cancel_removal.h"
#include "recorder/command_line.h"
#include "recorder/command_reader.h"
#include "recorder/device_follow.h"
#include "recorder/device_list.h"
#include "recorder/device_open.h"
#include "recorder/device_release.h"
#include "recorder/output_path.h"
#include "recorder/output_writer.h"
#include "recorder/parent_link.h"
#include "recorder/pause_control.h"
#include "recorder/platform.h"
#include "recorder/recording_file.h"
#include "recorder/scoped_audio.h"
#include "recorder/stop_reason.h"
#include "recorder/stop_request.h"
#include "recorder/tick_wait.h"
#include "recorder/usage.h"
#include "recorder/write_failure_notice.h"

// Process-wide, not on the driver's stack: the command reader may still be blocked in a
// read when the process ends, and a signal may come at any time.
static StopReason gStopReason(StopValue::None);
static std::atomic<bool> gReaderFinished(false);
// Process-wide too: the audio library's thread of a device whose release never returned may
// still call back, and finds the gate closed here.
static CaptureBridge gBridge;
static PauseChanges gPauseChanges(0);

CaptureCalls LibraryCaptureCalls() {
  CaptureCalls calls;
  calls.initDevice = ma_device_init;
  calls.startDevice = ma_device_start;
  calls.stopDevice = ma_device_stop;
  calls.files = SystemFiles();
  return calls;
}

// Waits until 50 ms after now on the monotonic clock, or until a stop reason is set.
static void SleepOneTick() {
  WaitForTick(std::chrono::milliseconds(50));
}

static double SecondsNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What the main loop keeps of the take: the pauses, the limits and how the take ended.
struct TakeWatch {
  AutoStopLimits limits;
  PauseControl pause;
  bool silenceReported;
  AutoStop autoStop;  // None unless the take ended by itself
};

// Answers each PAUSE and RESUME that changed the state, in order, and applies it.
static void AnswerPauseCommands(CaptureBridge& bridge, TakeWatch& watch) {
  for (;;) {
    const PauseStep step = NextPauseStep(watch.pause, gPauseChanges.load(), SecondsNow());
    if (step == PauseStep::None) {
      return;
    }
    const bool paused = step == PauseStep::Paused;
    bridge.paused.store(paused, std::memory_order_release);
    bridge.pendingLevel.store(0);  // a level from before the change is not the new state's
    gOverlayState.paused = paused;
    WritePauseAnswer(paused);
  }
}

// Reports digital silence once, and ends the take when a limit is reached and no other
// reason came first. True when it did.
static bool WatchTake(StopReason& stopReason, const CaptureBridge& bridge, TakeWatch& watch) {
  if (!watch.silenceReported && bridge.progress.silenceNoticed.load()) {
    WriteWarningLine("the microphone delivers only silence; it may be muted or the wrong device");
    watch.silenceReported = true;
  }
  const uint64_t offered = bridge.progress.offered.load(std::memory_order_acquire);
  const AutoStop autoStop =
      DecideAutoStop(watch.limits, offered, bridge.progress.lastSpeechEnd.load());
  if (autoStop != AutoStop::None && SetReasonOnce(stopReason, StopValue::Stop)) {
    watch.autoStop = autoStop;
    return true;
  }
  return false;
}

// Ticks until a command, a stop request or a limit sets a reason; returns it.
static StopValue RunMainLoop(StopReason& stopReason, CaptureBridge& bridge,
                             const LiveHeaderFiles& files, TakeWatch& watch, DeviceFollow& follow) {
  int32_t lastReportedLevel = -1;
  for (;;) {
    const StopValue reason = stopReason.load();
    if (reason != StopValue::None) {
      AnswerPauseCommands(bridge, watch);  // a PAUSE read before the STOP is answered first
      return reason;
    }
    PumpWindowMessages();
    FollowDevice(follow, SecondsNow());
    ReportWriteFailureOnce(files);
    AnswerPauseCommands(bridge, watch);
    if (WatchTake(stopReason, bridge, watch)) {
      continue;
    }
    if (!watch.pause.paused) {  // while paused the waveform stands still and no level is sent
      const int32_t taken = AdvanceLevelMeter(bridge, gOverlayState);
      if (LevelLineDue(taken, lastReportedLevel)) {
        WriteLevel(taken);
        lastReportedLevel = taken;
      }
    }
    RequestOverlayRepaint();
    SleepOneTick();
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
  double deadline = SecondsNow() + kNoAudioSeconds;
  bool requestSeen = false;
  for (;;) {
    if (HasFrames(bridge)) {
      return FirstFrames::Arrived;
    }
    const StopValue reason = stopReason.load();
    const double now = SecondsNow();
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
  ReadCommands(*stopReason, gPauseChanges);
  gReaderFinished.store(true);
  WakeTick();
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
  CaptureBridge* bridge;
  ma_result (*stopDevice)(ma_device*);
};

// The session is ending and the system ends the process next: complete the file now.
static void FinishRecordingNow(void* context) {
  Recording* recording = static_cast<Recording*>(context);
  ReleaseCaptureDevice(*recording->device, *recording->bridge, recording->stopDevice);
  CompleteRecordingFile(*recording->encoder, *recording->bridge);
}

// The recording file's disk does not answer (CompleteRecordingFile): the run's own exit code
// and its last line, which says so instead of STOPPED.
const int kUnansweredDiskExit = 8;
const char* const kUnansweredDiskError =
    "the recording file could not be completed: its disk does not answer";

// Ends a run whose file was left to a write or a close that never returned: those may still
// hold the encoder, the file and the driver's stack, so nothing may be released normally.
[[noreturn]] static void EndAfterUnansweredDisk(int code) {
  FinishOutputWriter();
  EndProcessAtOnce(code);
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

  // Before the file exists: a signal at any later moment ends in a complete take or none.
  StopReason& stopReason = gStopReason;
  OpenTickWake();
  AttachStopRequests(&stopReason);
  InstallStopSignals();

  // Declared before the encoder, which writes through it until it is closed.
  LiveHeaderFiles files;
  InitLiveHeaderFiles(files, calls.files);
  ScopedEncoder encoder;
  const ma_encoder_config encoderConfig = MakeEncoderConfig();
  ma_result result = OpenRecordingFile(outputPath, files, encoderConfig, encoder);
  if (result != MA_SUCCESS) {
    WriteErrorWithResult("encoder init failed: ", result);
    return 3;
  }

  TakeWatch watch;
  watch.limits = MakeAutoStopLimits(line.maxSeconds, line.silenceSeconds, kTakeRate);
  ResetPauseControl(watch.pause);
  watch.silenceReported = false;
  watch.autoStop = AutoStop::None;

  CaptureBridge& bridge = gBridge;
  InitCaptureBridge(bridge, &encoder.encoder, watch.limits.maxFrames);
  OpenCaptureGate(bridge);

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

  Recording recording = {&device, &encoder, &bridge, calls.stopDevice};
  SetSessionEndHandler(FinishRecordingNow, &recording);
  std::thread reader;
  try {
    reader = std::thread(ReadCommandsThenFinish, &stopReason);
  } catch (const std::system_error& error) {
    // Without the reader nothing could ever end the recording: finish the file cleanly and
    // give up, rather than let the process die with a header that was never completed.
    SetSessionEndHandler(nullptr, nullptr);
    ReleaseCaptureDevice(device, bridge, calls.stopDevice);
    const bool completed = CompleteRecordingFile(encoder, bridge);
    RemoveOutputFile(outputPath);
    WriteErrorWithResult("command reader could not be started: ", error.code().value());
    if (!completed) {
      EndAfterUnansweredDisk(6);
    }
    return 6;
  }

  if (!line.device.empty() && !requestFound) {
    WriteWarningLine(
        ("capture device not found: " + line.device + "; recording from the default microphone")
            .c_str());
  }
  const OverlayOptions overlayOptions = OverlayOptionsFromCommandLine(line);
  if (!CreateOverlay(overlayOptions) && overlayOptions.shown) {
    WriteWarningLine("recording overlay could not be created; keyboard controls remain available");
  }
  StartOutputWriter();

  const FirstFrames first = WaitForFirstFrames(stopReason, bridge);
  if (first == FirstFrames::NoAudio) {
    // Nothing came: no READY, and no recording to keep.
    DestroyOverlay();
    SetSessionEndHandler(nullptr, nullptr);
    ReleaseCaptureDevice(device, bridge, calls.stopDevice);
    const bool completed = CompleteRecordingFile(encoder, bridge);
    RemoveOutputFile(outputPath);
    WriteErrorLine("capture device delivered no audio");
    FinishOutputWriter();
    if (gReaderFinished.load()) {
      reader.join();
    } else {
      reader.detach();
    }
    if (!completed) {
      EndAfterUnansweredDisk(7);
    }
    return 7;
  }
  // Its watch's deviceLosses counts the take's gaps.
  DeviceFollow follow = {&calls, line.device, deviceConfig, &device, &encoder, &bridge, {}, {}};
  StopValue reason = StopValue::Cancel;  // cancelled with no frames: no READY
  if (first == FirstFrames::Arrived) {
    WriteReady();
    StartDeviceFollow(follow, SecondsNow());
    OpenActionLines();  // a click before READY is reported now
    reason = RunMainLoop(stopReason, bridge, files, watch, follow);
  }
  const double pausedSeconds = PausedSeconds(watch.pause, SecondsNow());

  DestroyOverlay();
  SetSessionEndHandler(nullptr, nullptr);
  ReleaseCaptureDevice(device, bridge, calls.stopDevice);
  const bool completed = CompleteRecordingFile(encoder, bridge);
  // A reason that came from a signal or the overlay leaves the reader blocked in a read of
  // an input that stays open. It holds no lock and touches nothing but process-wide
  // atomics, so the process may end without it.
  if (gReaderFinished.load()) {
    reader.join();
  } else {
    reader.detach();
  }
  int code = 0;
  if (reason == StopValue::Cancel) {
    if (completed) {
      RemoveCancelledRecording(outputPath);
      WriteCancelled();
    } else if (RemoveUnansweredRecording(outputPath)) {
      WriteCancelled();  // as after any CANCEL: the take is gone, or the WARNING said why not
    } else {
      WriteErrorLine(kUnansweredDiskError);
      code = kUnansweredDiskExit;
    }
  } else if (!completed) {
    // No TAKE and no STOPPED: both would vouch for a file that is not complete.
    WriteErrorLine(kUnansweredDiskError);
    code = kUnansweredDiskExit;
  } else {
    ReportWriteFailureOnce(files);  // a failure in the last tick, the flush or the close
    if (watch.autoStop != AutoStop::None) {
      WriteAutoStop(AutoStopName(watch.autoStop));
    }
    // The gate is closed: the account is the main thread's now.
    const uint32_t gaps = static_cast<uint32_t>(follow.watch.deviceLosses);
    WriteTake(FormatTakeLine(FiguresOfTake(bridge.take, gaps, pausedSeconds)));
    WriteStopped(outputPath.forParent);
  }
  FinishOutputWriter();
  SignalShutDownFinished();
  if (device.abandoned || !completed) {
    EndProcessAtOnce(code);  // the final line is out: nothing is left to complete
  }
  return code;
}

int RunRecorder(int argc, char** argv) {
  return RunRecorderWith(argc, argv, LibraryCaptureCalls());
}
