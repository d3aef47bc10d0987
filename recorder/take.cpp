#include "recorder/take.h"

#include "capture/capture.h"
#include "capture/capture_ring.h"
#include "capture/take_account.h"
#include "overlay/overlay.h"
#include "overlay/overlay_state.h"
#include "recorder/cancel_removal.h"
#include "recorder/device_follow.h"
#include "recorder/device_release.h"
#include "recorder/exit_code.h"
#include "recorder/main_wait.h"
#include "recorder/name_format_check.h"
#include "recorder/output_writer.h"
#include "recorder/overlay_request.h"
#include "recorder/parent_link.h"
#include "recorder/platform.h"
#include "recorder/process_state.h"
#include "recorder/protocol.h"
#include "recorder/recording_file.h"
#include "recorder/ring_drop_notice.h"
#include "recorder/take_line.h"
#include "recorder/write_failure_notice.h"

// A failure of a take that has not started: a single run's ERROR line and exit code, or a
// session's WARNING, after which the session goes on (0).
int FailTake(const Session& session, const std::string& text, int code) {
  if (session.many) {
    WriteTakeNotStarted(text);
    return 0;
  }
  WriteErrorLine(text.c_str());
  return code;
}

std::string WithResult(const char* text, int result) {
  return text + std::to_string(result);
}

// Take step: creates and opens the file. Returns 0, or the code of a run that ends.
int OpenTakeFile(Session& session, Take& take) {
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

// Take step, first: what ends the take, and when its wait for audio gives up. A command
// that comes while a cold take's device opens is the take's.
void PrepareTake(Session& session, Take& take) {
  take.control = TakeControl{};
  take.control.stop = session.many ? &gTakeStop : &gStopReason;
  if (session.many) {
    gTakeStop.store(StopValue::None);
  }
  take.reason = StopValue::Cancel;
  take.noAudioAt = SecondsNow() + kNoAudioSeconds;
}

// Take step: the take's own state, and the ring's audio from the pre-roll's start on.
void BeginTake(Session& session, Take& take) {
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
void ShowTakeOverlay(const Session& session, bool shown) {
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
// code of a run that ends (7: no audio).
int RecordTake(Session& session, Take& take) {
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
void CloseTake(Session& session, Take& take, bool releaseDevice) {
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
