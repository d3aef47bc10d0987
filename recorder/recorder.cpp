#include "recorder/recorder.h"

#include <chrono>
#include <deque>
#include <memory>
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
#include "recorder/overlay_request.h"
#include "overlay/overlay_state.h"
#include "recorder/audio_stream.h"
#include "recorder/auto_stop.h"
#include "recorder/cancel_removal.h"
#include "recorder/command_line.h"
#include "recorder/command_reader.h"
#include "recorder/device_follow.h"
#include "recorder/device_list.h"
#include "recorder/device_open.h"
#include "recorder/device_release.h"
#include "recorder/exit_code.h"
#include "recorder/name_format_check.h"
#include "recorder/output_path.h"
#include "recorder/output_writer.h"
#include "recorder/parent_link.h"
#include "recorder/pause_control.h"
#include "recorder/platform.h"
#include "recorder/protocol.h"
#include "recorder/recording_file.h"
#include "recorder/ring_drop_notice.h"
#include "recorder/session_commands.h"
#include "recorder/session_state.h"
#include "recorder/scoped_audio.h"
#include "recorder/speech_events.h"
#include "recorder/stop_reason.h"
#include "recorder/stop_request.h"
#include "recorder/take_line.h"
#include "recorder/take_writer.h"
#include "recorder/tick_wait.h"
#include "recorder/usage.h"
#include "recorder/write_failure_notice.h"

// Process-wide, not on the driver's stack: the command reader may still be blocked in a
// read when the process ends, and a signal may come at any time. For a session the reason
// ends the whole session (a signal, a logoff, the overlay's close), and each take has its
// own below; a single run's one take ends with the session's.
static StopReason gStopReason(StopValue::None);
static StopReason gTakeStop(StopValue::None);
static std::atomic<bool> gReaderFinished(false);
// Process-wide too: the audio library's thread of a device whose release never returned may
// still call back, and finds the gate closed here.
static CaptureBridge gBridge;
static PauseChanges gPauseChanges(0);

// The ring holds the longest pre-roll and, behind it, what arrives while the main thread is
// held up (an overlay's display that stopped answering, a device's release).
static const uint64_t kRingSlackFrames = kTakeRate * 10;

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

// The session: from the start to the end of the run. The device, the ring, the reader and
// the output writer live as long as it does.
struct Session {
  const CaptureCalls* calls;
  const CommandLine* line;
  bool many;  // --session: takes come with START; otherwise one take from the start
  CaptureBridge* bridge;
  ScopedCaptureDevice device;
  ma_device_config deviceConfig;
  DeviceFollow follow;
  SessionState state;
  std::deque<SessionCommand> pending;  // read, not yet acted on
  std::thread reader;
  uint64_t keptUpTo;  // the ring's frame where the last take's file ended
  double idleSince;   // when the session last became armed with no take
};

// A take: from its START (a single run: the launch) to its final line. The file, the
// encoder, the account, the watch and the overlay's showing are its own.
struct Take {
  OutputPath path;
  LiveHeaderFiles files;  // before the encoder, which writes through it until it is closed
  ScopedEncoder encoder;
  TakeWatch watch;
  StopReason* stop;
  uint64_t at;             // the ring's next frame for the file
  uint64_t prerollFrames;  // at the head of the file
  bool pauseAsked;         // a session's PAUSE awaits its RESUME
  StopValue reason;
  std::shared_ptr<TakeWriter> writer;  // feeds the file from the ring, from `at` on
  double noAudioAt;    // when the wait for its first audio gives up, the device's opening included
  AudioStream stream;  // --stream
  SpeechLines speech;  // --speech-events
  RingDropNotice drops;
};

// What the end of the user's session (a logoff) finds: the file must be complete before the
// system ends the process.
struct SessionEnd {
  Session* session;
  Take* take;  // null while no take runs
};
static SessionEnd gSessionEnd = {nullptr, nullptr};

static void FinishRecordingNow(void* context) {
  SessionEnd* end = static_cast<SessionEnd*>(context);
  Session& session = *end->session;
  ReleaseCaptureDevice(session.device, *session.bridge, session.calls->stopDevice);
  if (end->take != nullptr && end->take->writer) {
    FinishTakeWriter(*end->take->writer, kFileCompletionWait, end->take->at);
  }
}

// The take's AUDIO lines of what reached the file and is not sent yet, and its SPEECH lines.
static void SendTakeStreams(CaptureBridge& bridge, Take& take) {
  SendStreamedAudio(take.stream);
  SendSpeechLines(take.speech, bridge.progress);
}

// Answers each PAUSE and RESUME that changed the state, in order, and applies it. The audio
// from before a pause goes to the parent before PAUSED.
static void AnswerPauseCommands(CaptureBridge& bridge, Take& take) {
  TakeWatch& watch = take.watch;
  if (!SpokenProtocolHas(ProtocolItem::PauseCommands)) {
    return;  // lines to ignore, as any unknown line is
  }
  for (;;) {
    const PauseStep step = NextPauseStep(watch.pause, gPauseChanges.load(), SecondsNow());
    if (step == PauseStep::None) {
      return;
    }
    const bool paused = step == PauseStep::Paused;
    bridge.paused.store(paused, std::memory_order_release);
    if (paused && take.stream.on) {
      WaitForNextFeed(*take.writer, std::chrono::milliseconds(200));
      SendTakeStreams(bridge, take);
    }
    bridge.pendingLevel.store(0);  // a level from before the change is not the new state's
    gOverlayState.paused = paused;
    WritePauseAnswer(paused);
  }
}

// Reports digital silence once, and ends the take when a limit is reached and no other
// reason came first. True when it did.
static bool WatchTake(StopReason& stopReason, const CaptureBridge& bridge, TakeWatch& watch) {
  if (!watch.silenceReported && bridge.progress.silenceNoticed.load()) {
    WriteSilenceWarning();
    watch.silenceReported = true;
  }
  const TakeProgressView seen = ReadTakeProgress(bridge.progress);
  const AutoStop autoStop =
      DecideAutoStop(watch.limits, seen.offered, seen.lastSpeechEnd, seen.speechSettled);
  if (autoStop != AutoStop::None && SetReasonOnce(stopReason, StopValue::Stop)) {
    watch.autoStop = autoStop;
    return true;
  }
  return false;
}

// Hands a session's command to the take in progress. Nothing after its end is its own.
static void PassToTake(Take& take, SessionInput input) {
  if (take.stop->load() != StopValue::None) {
    return;
  }
  switch (input) {
    case SessionInput::Cancel:
      SetReasonOnce(*take.stop, StopValue::Cancel);
      break;
    case SessionInput::Pause:
    case SessionInput::Resume:
      if (take.pauseAsked != (input == SessionInput::Pause)) {
        take.pauseAsked = !take.pauseAsked;
        gPauseChanges.fetch_add(1);
      }
      break;
    default:  // STOP, and QUIT, which ends the take as STOP does
      SetReasonOnce(*take.stop, StopValue::Stop);
      break;
  }
}

// A session's commands and stop requests during a take, in order, until the take has a
// reason to end; the commands after that wait for its end. A single run's reader sets the
// take's reason itself.
static void PumpSessionInputs(Session& session, Take& take) {
  if (!session.many) {
    return;
  }
  ResetTickWake();
  std::vector<SessionCommand> commands;
  TakeSessionCommands(commands);
  session.pending.insert(session.pending.end(), commands.begin(), commands.end());
  if (gStopReason.load() != StopValue::None &&
      AdvanceSession(session.state, SessionInput::Quit).passToTake) {
    PassToTake(take, SessionInput::Quit);
  }
  while (take.stop->load() == StopValue::None && !session.pending.empty()) {
    const SessionInput input = session.pending.front().input;
    session.pending.pop_front();
    if (AdvanceSession(session.state, input).passToTake) {
      PassToTake(take, input);
    }
  }
}

// One look at the take's device. A session hears of a loss and a return, so that ARMED after
// the take comes only once the microphone delivers.
static void FollowTakeDevice(Session& session) {
  const WatchStep watched = FollowDevice(session.follow, SecondsNow());
  if (session.many && watched == WatchStep::Lost) {
    AdvanceSession(session.state, SessionInput::Lost);
  } else if (session.many && watched == WatchStep::Back) {
    AdvanceSession(session.state, SessionInput::Delivering);
  }
}

// Ticks until a command, a stop request or a limit sets a reason; returns it.
static StopValue RunMainLoop(Session& session, Take& take) {
  CaptureBridge& bridge = *session.bridge;
  int32_t lastReportedLevel = -1;
  for (;;) {
    PumpSessionInputs(session, take);
    const StopValue reason = take.stop->load();
    if (reason != StopValue::None) {
      FeedTakeHereIfNeeded(*take.writer);
      AnswerPauseCommands(bridge, take);  // a PAUSE read before the STOP is answered first
      return reason;
    }
    PumpWindowMessages();
    FollowTakeDevice(session);
    FeedTakeHereIfNeeded(*take.writer);
    ReportWriteFailureOnce(take.files);
    ReportRingDropOnce(take.drops, bridge.ring);
    SendSpeechLines(take.speech, bridge.progress);  // the writer sends the AUDIO lines
    AnswerPauseCommands(bridge, take);
    if (WatchTake(*take.stop, bridge, take.watch)) {
      continue;
    }
    if (!take.watch.pause.paused) {  // while paused the waveform stands still and no level is sent
      const int32_t taken = AdvanceLevelMeter(bridge);
      AddOverlayLevel(gOverlayState, taken);
      if (LevelLineDue(taken, lastReportedLevel)) {
        WriteLevel(taken);
        lastReportedLevel = taken;
      }
    }
    RequestOverlayRepaint();
    SleepOneTick();
  }
}

// How the wait for the first captured frames ended.
enum class FirstFrames { Arrived, Cancelled, NoAudio };

// How long READY waits for live audio: for the device's opening, then its first frames.
const double kNoAudioSeconds = 5.0;

// Waits for the take's first frames, for up to 5 s, as READY promises live audio; they go
// to the file as they come. A command or a stop request before them shortens the wait to at
// most one more second: the first words may be on their way, so READY and the final line
// come as they always did, but the request is honoured soon. A cancel whose wait ends
// without frames is Cancelled. A session's take that began while its microphone was lost
// keeps trying to open one meanwhile, as the armed session did.
static FirstFrames WaitForFirstFrames(Session& session, Take& take) {
  const uint64_t start = take.at;
  double deadline = take.noAudioAt;
  bool requestSeen = false;
  const bool lost = session.many && session.follow.watch.lost;
  for (;;) {
    PumpSessionInputs(session, take);
    if (lost) {
      FollowTakeDevice(session);
    }
    FeedTakeHereIfNeeded(*take.writer);
    if (TakeWriterPosition(*take.writer) > start) {
      return FirstFrames::Arrived;
    }
    const StopValue reason = take.stop->load();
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

static void ReadCommandsThenFinish(bool many) {
  KeepStopSignalsFromThisThread();
  if (many) {
    ReadSessionCommands();
  } else {
    ReadCommands(gStopReason, gPauseChanges);
  }
  gReaderFinished.store(true);
  WakeTick();
}

// Reads the command line into `line`. Returns the exit code of a run that ends here (help,
// version, the device list, a bad command line), or kRunGoesOn when there is a take or a
// session.
static int ReadCommandLine(int argc, char** argv, CommandLine& line) {
  const std::vector<std::string> arguments = ArgumentsAsUtf8(argc, argv);
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) {
    pointers.push_back(argument.c_str());
  }
  std::string badOption;
  const CommandLineResult result =
      ParseCommandLine(static_cast<int>(pointers.size()), pointers.data(), line, badOption);
  switch (result) {
    case CommandLineResult::Record:
    case CommandLineResult::Session:
      return kRunGoesOn;
    case CommandLineResult::ShowHelp:
      return WriteQueryAnswer(UsageText());
    case CommandLineResult::ShowVersion:
      return WriteQueryAnswer(VersionText());
    case CommandLineResult::ListDevices:
      return ListCaptureDevices();
    case CommandLineResult::MissingPath:
    case CommandLineResult::InvalidValue:
    case CommandLineResult::UnknownOption:
    case CommandLineResult::RepeatedOption:
      break;
  }
  WriteErrorLine(CommandLineErrorText(result, badOption).c_str());
  return kExitCommandLine;
}

// A failure of a take that has not started: a single run's ERROR line and exit code, or a
// session's WARNING, after which the session goes on (0).
static int FailTake(const Session& session, const std::string& text, int code) {
  if (session.many) {
    WriteTakeNotStarted(text);
    return 0;
  }
  WriteErrorLine(text.c_str());
  return code;
}

static std::string WithResult(const char* text, int result) {
  return text + std::to_string(result);
}

// Take step: creates and opens the file. Returns 0, or the code of a run that ends.
static int OpenTakeFile(Session& session, Take& take) {
  InitLiveHeaderFiles(take.files, session.calls->files);
  const ma_result result =
      OpenRecordingFile(take.path, take.files, session.line->format, take.encoder);
  if (result != MA_SUCCESS) {
    return FailTake(session, WithResult("encoder init failed: ", result), kExitFile);
  }
  // Each take's own name: a session's START paths may differ.
  const std::string mismatch = NameFormatMismatch(take.path.forParent, session.line->format.format);
  if (!mismatch.empty() && SpokenProtocolHas(ProtocolItem::NameWarning)) {
    WriteWarningLine(mismatch.c_str());
  }
  return 0;
}

// Waits for the device's opening until `deadline` on the monotonic clock; a stop request (a
// take's STOP or CANCEL, a signal) shortens the wait to at most one more second. True when
// the opening finished.
static bool WaitForOpening(Session& session, Take* take, DeviceOpening& opening, double deadline) {
  bool requestSeen = false;
  for (;;) {
    if (DeviceOpeningDone(opening)) {
      return true;
    }
    if (take != nullptr) {
      PumpSessionInputs(session, *take);
    }
    const bool asked = gStopReason.load() != StopValue::None ||
                       (take != nullptr && take->stop->load() != StopValue::None);
    const double now = SecondsNow();
    if (asked && !requestSeen) {
      requestSeen = true;
      deadline = deadline < now + 1.0 ? deadline : now + 1.0;
    }
    if (now >= deadline) {
      return false;
    }
    PumpWindowMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Session step: opens and starts the capture device into the ring. The opening runs on a
// thread of its own, so that a sound server that accepts the connection and never answers
// cannot hold up the stop requests; it obeys the wait for the first audio (`deadline`).
// Returns 0, or the code of a run that ends; `take`'s file, if one is open, is closed and
// deleted on a failure. An ARM that fails says nothing: the device watch tries again, and
// warns as for a lost device.
static int OpenSessionDevice(Session& session, Take* take, double deadline, bool report = true) {
  const CaptureCalls& calls = *session.calls;
  const std::string& named = session.line->device;
  // Standard error stays quiet meanwhile: the back-ends tried on the way write on it.
  const int quiet = BeginQuietDeviceOpen();
  std::shared_ptr<DeviceOpening> opening =
      BeginDeviceOpening(calls, {named, false}, session.deviceConfig, nullptr);
  const bool done = WaitForOpening(session, take, *opening, deadline);
  std::string foundId;
  ma_result result = MA_ERROR;
  if (done) {
    result = TakeOpenedDevice(*opening, session.device, foundId);
  } else {
    AbandonDeviceOpening(*opening);  // a sound server that never answers: no audio
  }
  opening.reset();
  EndQuietDeviceOpen(quiet);
  std::string failure = "capture device delivered no audio";
  int code = kExitNoAudio;
  if (result == MA_SUCCESS) {
    // A device the parent named and that was found is the only one recorded from.
    session.follow.request = {foundId, !foundId.empty()};
    session.bridge->device.store(session.device.device);
    OpenCaptureGate(*session.bridge);
    session.bridge->rerouted.store(false);
    result = calls.startDevice(session.device.device);
    if (result == MA_SUCCESS) {
      if (!named.empty() && foundId.empty()) {
        WriteWarningLine(
            ("capture device not found: " + named + "; recording from the default microphone")
                .c_str());
      }
      return 0;
    }
    ReleaseCaptureDevice(session.device, *session.bridge, calls.stopDevice);
    failure = WithResult("capture device start failed: ", result);
    code = kExitDeviceStart;
  } else if (done) {
    failure = WithResult("capture device init failed: ", result);
    code = kExitDevice;
  }
  if (take != nullptr) {
    take->encoder.close();
    RemoveOutputFile(take->path);
    return FailTake(session, failure, code);
  }
  if (report) {
    WriteErrorLine(failure.c_str());
  }
  return code;
}

// Session step: the ring, the bridge and the device's configuration, before any device.
static void PrepareSession(Session& session, const CaptureCalls& calls, const CommandLine& line) {
  session.calls = &calls;
  session.line = &line;
  session.many = line.session;
  session.bridge = &gBridge;
  const uint64_t preroll = session.many ? uint64_t(line.prerollMs) * kTakeRate / 1000 : 0;
  AllocateCaptureRing(gBridge.ring, 2 * preroll + kRingSlackFrames);
  InitCaptureBridge(gBridge, nullptr, 0);
  session.deviceConfig = MakeCaptureConfig(&gBridge);
  session.follow = DeviceFollow{};
  session.follow.calls = &calls;
  session.follow.config = session.deviceConfig;
  session.follow.device = &session.device;
  session.follow.quiet = true;
  session.follow.bridge = &gBridge;
  session.state = StartSessionState();
  session.keptUpTo = 0;
  session.idleSince = 0.0;
}

// Session step, before any file: the signals and the other stop requests are heard from
// here on, so that a signal at any moment leaves a complete take or no file.
static void StartStopRequests() {
  gStopReason.store(StopValue::None);
  OpenTickWake();
  AttachStopRequests(&gStopReason);
  InstallStopSignals();
}

// Session step: the session's end handler and the reader thread. Returns 0, or the code of
// a run that ends (`take`'s file is then completed and deleted).
static int StartSessionLinks(Session& session, Take* take) {
  gSessionEnd.session = &session;
  gSessionEnd.take = take;
  SetSessionEndHandler(FinishRecordingNow, &gSessionEnd);
  try {
    session.reader = std::thread(ReadCommandsThenFinish, session.many);
  } catch (const std::system_error& error) {
    // Without the reader nothing could ever end the recording: finish the file cleanly and
    // give up, rather than let the process die with a header that was never completed.
    SetSessionEndHandler(nullptr, nullptr);
    ReleaseCaptureDevice(session.device, *session.bridge, session.calls->stopDevice);
    if (take != nullptr) {
      take->encoder.close();
      RemoveOutputFile(take->path);
    }
    WriteErrorWithResult("command reader could not be started: ", error.code().value());
    return kExitCommandReader;
  }
  return 0;
}

static void ShowTakeOverlay(const Session& session, bool shown);

// Take step, first: what ends the take, and when its wait for audio gives up. A command
// that comes while a cold take's device opens is the take's.
static void PrepareTake(Session& session, Take& take) {
  take.stop = session.many ? &gTakeStop : &gStopReason;
  if (session.many) {
    gTakeStop.store(StopValue::None);
    gPauseChanges.store(0);
  }
  take.pauseAsked = false;
  take.reason = StopValue::Cancel;
  take.noAudioAt = SecondsNow() + kNoAudioSeconds;
}

// Take step: the take's own state, and the ring's audio from the pre-roll's start on.
static void BeginTake(Session& session, Take& take) {
  take.watch.limits =
      MakeAutoStopLimits(session.line->maxSeconds, session.line->silenceSeconds, kTakeRate);
  ResetPauseControl(take.watch.pause);
  take.watch.silenceReported = false;
  take.watch.autoStop = AutoStop::None;
  if (session.many) {
    // An earlier take's overlay state is not this one's; a single run's starts as it was
    // set before (a test shows the paused look from the start).
    gOverlayState.actionTaken.store(false);
    gOverlayState.paused = false;
  }
  BeginBridgeTake(*session.bridge, &take.encoder.encoder, take.watch.limits.maxFrames);
  // A take that opened the device (a single run, a cold START) has every frame since the
  // opening, and none of them is pre-roll.
  const bool cold = !session.many || session.state.coldTake;
  const uint64_t preroll =
      cold ? session.bridge->ring.capacity : uint64_t(session.line->prerollMs) * kTakeRate / 1000;
  take.at = BeginRingTake(session.bridge->ring, preroll, session.keptUpTo);
  take.prerollFrames = cold ? 0 : session.bridge->ring.written.load() - take.at;
  ResetWriteFailureNotice();
  BeginRingDropNotice(take.drops, session.bridge->ring);
  CloseActionLines();  // no ACTION before this take's READY
  const CommandLine& line = *session.line;
  if (!BeginAudioStream(take.stream, line.stream && SpokenProtocolHas(ProtocolItem::AudioLines),
                        line.streamRate)) {
    WriteWarningLine("the audio stream's resampler could not be set up; no AUDIO lines");
  }
  BeginSpeechLines(take.speech, line.speechEvents && SpokenProtocolHas(ProtocolItem::SpeechLines));
  session.bridge->stream = AudioStreamTap(take.stream);  // before the writer's thread exists
  take.writer = StartTakeWriter(*session.bridge, take.at, take.encoder,
                                take.stream.on ? &take.stream : nullptr);
  gSessionEnd.take = &take;
}

// Completes the take's file with what the ring still holds; the ring then holds the latest
// audio again, for the next pre-roll. False when the file's disk did not answer: the writer
// keeps the take's file, encoder and ring position for good (EndOnUnansweredDisk).
static bool CloseTakeFile(Session& session, Take& take) {
  gSessionEnd.take = nullptr;
  if (!FinishTakeWriter(*take.writer, kFileCompletionWait, take.at)) {
    return false;
  }
  EndRingTake(session.bridge->ring);
  session.bridge->encoder = nullptr;
  session.bridge->stream = nullptr;
  return true;
}

// The recording file's disk does not answer: the run's own exit code and its last line,
// which says so instead of STOPPED.
const char* const kUnansweredDiskError =
    "the recording file could not be completed: its disk does not answer";

// Ends the run whose take's file was left to a write or a close that never returned: they
// still hold the take's encoder, its file and its ring position, so nothing of it may be
// released. A CANCEL still deletes the file when the system can, as asked.
// A reason that came from a signal or the overlay leaves the reader blocked in a read of an
// input that stays open. It holds no lock and touches nothing but process-wide atomics, so
// the process may end without it.
static void LetGoOfReader(Session& session) {
  if (session.reader.joinable()) {
    if (gReaderFinished.load()) {
      session.reader.join();
    } else {
      session.reader.detach();
    }
  }
}

[[noreturn]] static void EndOnUnansweredDisk(Session& session, const Take& take) {
  int code = kExitDiskUnanswered;
  if (take.reason == StopValue::Cancel && RemoveUnansweredRecording(take.path)) {
    WriteCancelled();  // the take is gone, or the deletion WARNING said why not
    code = session.many ? kExitDiskUnanswered : 0;
  }
  if (code != 0) {
    WriteErrorLine(kUnansweredDiskError);  // no TAKE and no STOPPED: the file is not complete
  }
  LetGoOfReader(session);
  FinishOutputWriter();
  EndProcessAtOnce(code);
}

// The overlay goes with the take; a session keeps its hidden listener.
static void HideTakeOverlay(const Session& session) {
  if (session.many) {
    ShowTakeOverlay(session, false);
  } else {
    DestroyOverlay();
  }
}

// Take step: the overlay as the options ask; a session's armed time keeps only a hidden
// listener (Windows) for the end of the user's session.
static void ShowTakeOverlay(const Session& session, bool shown) {
  OverlayOptions options = OverlayOptionsFromCommandLine(*session.line);
  options.shown = options.shown && shown;
  DestroyOverlay();
  OverlayCallbacks calls;
  calls.action = WriteAction;
  calls.closeRequested = RequestStop;
  calls.sessionEnding = FinishForSessionEnd;
  if (!CreateOverlay(options, calls) && options.shown) {
    WriteWarningLine("recording overlay could not be created; keyboard controls remain available");
  }
}

// Take step: READY once the first frames are in the file, then the ticks. Returns 0, or the
// code of a run that ends (no audio), or kRunGoesOn once it recorded.
static int RecordTake(Session& session, Take& take) {
  if (!session.many) {
    ShowTakeOverlay(session, true);
  }
  const FirstFrames first = WaitForFirstFrames(session, take);
  if (first == FirstFrames::NoAudio) {
    // Nothing came: no READY, and no recording to keep.
    HideTakeOverlay(session);
    if (!CloseTakeFile(session, take)) {
      take.reason = StopValue::Cancel;  // nothing of it was to be kept
      EndOnUnansweredDisk(session, take);
    }
    EndAudioStream(take.stream);
    RemoveOutputFile(take.path);
    return FailTake(session, "capture device delivered no audio", kExitNoAudio);
  }
  take.reason = StopValue::Cancel;  // cancelled with no frames: no READY
  if (first == FirstFrames::Arrived) {
    if (session.many) {
      AdvanceSession(session.state, SessionInput::Delivering);
    }
    WriteReady();
    OpenAudioLines(take.stream);  // the writer sends the audio from here on
    session.follow.encoder = &take.encoder;
    session.follow.quiet = false;
    StartDeviceFollow(session.follow, SecondsNow());  // its watch's deviceLosses: the gaps
    OpenActionLines();                                // a click before READY is reported now
    if (session.many) {
      ShowTakeOverlay(session, true);  // after READY: the first words are already kept
    }
    take.reason = RunMainLoop(session, take);
  }
  return kRunGoesOn;
}

// Take step: completes the file and writes the final line. The device stays for a session
// that goes on; the audio it delivers from here on is the next take's pre-roll.
static void CloseTake(Session& session, Take& take, bool releaseDevice) {
  const double pausedSeconds = PausedSeconds(take.watch.pause, SecondsNow());
  HideTakeOverlay(session);
  if (releaseDevice) {
    SetSessionEndHandler(nullptr, nullptr);
    // The blocks that the device still delivers while it stops belong to the take.
    ReleaseCaptureDevice(session.device, *session.bridge, session.calls->stopDevice);
  }
  if (!CloseTakeFile(session, take)) {
    EndOnUnansweredDisk(session, take);
  }
  session.keptUpTo = take.at;  // a cancelled take's audio is no later take's pre-roll either
  session.follow.encoder = nullptr;
  session.follow.quiet = true;
  const uint32_t gaps = static_cast<uint32_t>(session.follow.watch.deviceLosses) +
                        RingDropGaps(take.drops, session.bridge->ring);
  if (take.reason == StopValue::Cancel) {
    EndAudioStream(take.stream);
    BeginSpeechLines(take.speech, false);
    RemoveCancelledRecording(take.path);
    WriteCancelled();
    return;
  }
  // The file is complete: the last AUDIO and SPEECH lines hold the rest of it.
  const bool streamed = take.stream.on;
  SendStreamedAudio(take.stream);
  const uint64_t streamDropped = EndAudioStream(take.stream);
  EndSpeechLines(take.speech, session.bridge->progress, session.bridge->take.speech.lastEnd);
  ReportWriteFailureOnce(take.files);  // a failure in the last tick, the flush or the close
  ReportRingDropOnce(take.drops, session.bridge->ring);
  if (take.watch.autoStop != AutoStop::None) {
    WriteAutoStop(AutoStopName(take.watch.autoStop));
  }
  TakeFigures figures = FiguresOfTake(session.bridge->take, gaps, pausedSeconds);
  if (session.many) {
    figures.prerollFrames = static_cast<int64_t>(take.prerollFrames);
  }
  if (streamed) {
    figures.streamDropped = static_cast<int64_t>(streamDropped);
  }
  WriteTake(FormatTakeLine(figures));
  WriteStopped(take.path.forParent);
}

// Carries out a session's step for a command or an event (a START runs its whole take).
static void ApplySessionStep(Session& session, const SessionStep& step, const std::string& path);

// A session's take from its START to its final line, or to the WARNING of one that could
// not start.
static void RunSessionTake(Session& session, const std::string& text, bool cold) {
  Take take;
  PrepareTake(session, take);
  // A failure has written its WARNING and left no file. A line break in the path would end
  // the STOPPED line inside it, as --output refuses too.
  bool opened = text.find_first_of("\r\n") == std::string::npos;
  if (!opened) {
    FailTake(session, "invalid path", kExitCommandLine);
  }
  opened = opened && OutputPathFromText(text, take.path);
  opened = opened && OpenTakeFile(session, take) == 0 && take.encoder.initialised;
  if (opened && cold) {
    OpenSessionDevice(session, &take, take.noAudioAt);
    opened = session.device.initialised;
    StartDeviceWatch(session.follow.watch, session.bridge->framesCaptured.load(), SecondsNow());
  }
  bool ran = false;
  if (opened) {
    BeginTake(session, take);
    RecordTake(session, take);
    ran = take.encoder.initialised;
    if (ran) {
      CloseTake(session, take, false);
    }
  }
  gSessionEnd.take = nullptr;
  session.follow.encoder = nullptr;
  session.follow.quiet = true;
  const SessionStep step =
      AdvanceSession(session.state, ran ? SessionInput::TakeEnded : SessionInput::TakeFailed);
  ApplySessionStep(session, step, std::string());
}

static void ApplySessionStep(Session& session, const SessionStep& step, const std::string& path) {
  if (step.openDevice && !step.beginTake) {
    OpenSessionDevice(session, nullptr, SecondsNow() + kNoAudioSeconds, false);
    StartDeviceWatch(session.follow.watch, session.bridge->framesCaptured.load(), SecondsNow());
  }
  if (step.beginTake) {
    RunSessionTake(session, path, step.openDevice);
    return;  // the take's end has made its own step
  }
  if (step.closeDevice) {
    StopDeviceFollow(session.follow);
    ReleaseCaptureDevice(session.device, *session.bridge, session.calls->stopDevice);
    session.keptUpTo = session.bridge->ring.written.load();  // a cold take has no pre-roll
  }
  if (step.writeArmed) {
    WriteArmed();
    session.idleSince = SecondsNow();
  }
  if (step.writeReleased) {
    WriteReleased();
  }
}

// The device's events while no take runs: its first audio, a loss and its return.
static void WatchArmedDevice(Session& session, uint64_t& framesSeen) {
  if (session.state.phase != SessionPhase::Arming && session.state.phase != SessionPhase::Armed) {
    return;
  }
  const WatchStep watched = FollowDevice(session.follow, SecondsNow());
  if (watched == WatchStep::Lost) {
    AdvanceSession(session.state, SessionInput::Lost);
    session.keptUpTo = session.bridge->ring.written.load();  // what came before is no pre-roll
  }
  const uint64_t frames = session.bridge->framesCaptured.load();
  if (frames != framesSeen && !session.follow.watch.lost) {
    ApplySessionStep(session, AdvanceSession(session.state, SessionInput::Delivering), "");
  }
  framesSeen = frames;
  if (session.state.phase == SessionPhase::Armed &&
      SecondsNow() - session.idleSince >= session.line->releaseAfterSeconds) {
    ApplySessionStep(session, AdvanceSession(session.state, SessionInput::Idle), "");
  }
}

// How long a session between takes may wait before anything but a command or a stop request
// is due: the device watch's next look (a loss shows only as frames that stop coming, which
// no event announces), or the release's time. Released, nothing is due at all.
static std::chrono::milliseconds ArmedWaitLength(const Session& session) {
  const double now = SecondsNow();
  double until = now + 3600.0;
  if (session.state.phase == SessionPhase::Arming && !session.follow.watch.lost) {
    until = now + 0.02;  // a device just opened: ARMED comes with its first audio
  } else if (session.state.phase == SessionPhase::Arming ||
             session.state.phase == SessionPhase::Armed) {
    until = NextDeviceLook(session.follow.watch);
  }
  if (session.state.phase == SessionPhase::Armed) {
    const double release = session.idleSince + session.line->releaseAfterSeconds;
    until = release < until ? release : until;
  }
  const double seconds = until > now ? until - now : 0.0;
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0) + 1);
}

// A session between its takes: no tick. The main thread waits for a command, a stop request
// or what ArmedWaitLength finds due.
static void RunSession(Session& session) {
  uint64_t framesSeen = 0;
  ShowTakeOverlay(session, false);
  while (session.state.phase != SessionPhase::Ended) {
    ResetTickWake();
    std::vector<SessionCommand> commands;
    TakeSessionCommands(commands);
    session.pending.insert(session.pending.end(), commands.begin(), commands.end());
    if (gStopReason.load() != StopValue::None) {
      session.pending.push_front(SessionCommand{SessionInput::Quit, std::string()});
    }
    while (!session.pending.empty() && session.state.phase != SessionPhase::Ended) {
      const SessionCommand command = session.pending.front();
      session.pending.pop_front();
      ApplySessionStep(session, AdvanceSession(session.state, command.input), command.path);
    }
    if (session.state.phase == SessionPhase::Ended) {
      break;
    }
    WatchArmedDevice(session, framesSeen);
    PumpWindowMessages();
    WaitForTick(ArmedWaitLength(session));
  }
}

// Session step: the session's first audio, which a session announces with ARMED. Returns 0,
// or 7 when none came.
static int ArmSession(Session& session) {
  const double deadline = SecondsNow() + 5.0;
  while (session.bridge->framesCaptured.load() == 0) {
    if (gStopReason.load() != StopValue::None) {
      return 0;  // ended before it armed
    }
    if (SecondsNow() >= deadline) {
      WriteErrorLine("capture device delivered no audio");
      return kExitNoAudio;
    }
    PumpWindowMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  session.follow.quiet = true;
  StartDeviceFollow(session.follow, SecondsNow());
  AdvanceSession(session.state, SessionInput::Delivering);
  WriteArmed();
  session.idleSince = SecondsNow();
  return 0;
}

// Session step: the end. Everything is released, the reader is left to the process's end
// when it is still blocked in a read, and the output writer has the last line out.
static int CloseSession(Session& session, int code) {
  DestroyOverlay();
  SetSessionEndHandler(nullptr, nullptr);
  StopDeviceFollow(session.follow);
  ReleaseCaptureDevice(session.device, *session.bridge, session.calls->stopDevice);
  LetGoOfReader(session);
  FinishOutputWriter();
  if (code == 0) {
    SignalShutDownFinished();
  }
  // The audio library may still be inside a device left behind, or an opening given up.
  if (ReleasesLeftBehind() > 0 || OpeningsLeftBehind() > 0) {
    EndProcessAtOnce(code);  // the final line is out: nothing is left to complete
  }
  return code;
}

// A single run is a session with one take, whose file opens first and which ends the
// session; --session arms and waits for START.
int RunRecorderWith(int argc, char** argv, const CaptureCalls& calls) {
  ConfigureStandardStreams();
  CommandLine line;
  int code = ReadCommandLine(argc, argv, line);
  if (code != kRunGoesOn) {
    return code;
  }
  SetSpokenProtocol(line.protocol);
  Session session;
  PrepareSession(session, calls, line);
  Take take;
  Take* first = line.session ? nullptr : &take;
  if (first != nullptr && !FindOutputFile(argc, argv, line.outputIndex, take.path)) {
    WriteErrorLine("missing --output path");
    return kExitCommandLine;
  }
  StartStopRequests();
  code = 0;
  if (first != nullptr) {
    PrepareTake(session, take);
    code = OpenTakeFile(session, take);
  }
  code = code == 0 ? StartSessionLinks(session, first) : code;
  if (code != 0) {
    return code;
  }
  StartOutputWriter();
  code = OpenSessionDevice(session, first,
                           first != nullptr ? take.noAudioAt : SecondsNow() + kNoAudioSeconds);
  if (code == 0 && first != nullptr) {
    BeginTake(session, take);
    code = RecordTake(session, take);
    if (code == kRunGoesOn) {
      CloseTake(session, take, true);
    }
  } else if (code == 0) {
    code = ArmSession(session);
    if (code == 0) {
      RunSession(session);
    }
  }
  return CloseSession(session, code == kRunGoesOn ? kExitDone : code);
}

int RunRecorder(int argc, char** argv) {
  return RunRecorderWith(argc, argv, LibraryCaptureCalls());
}
