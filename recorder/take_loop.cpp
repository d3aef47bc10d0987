#include "recorder/take.h"

#include <chrono>
#include <vector>

#include "capture/capture_bridge.h"
#include "capture/device_watch.h"
#include "capture/level_meter.h"
#include "overlay/overlay.h"
#include "overlay/overlay_state.h"
#include "recorder/auto_stop.h"
#include "recorder/device_follow.h"
#include "recorder/main_wait.h"
#include "recorder/overlay_request.h"
#include "recorder/parent_link.h"
#include "recorder/pause_control.h"
#include "recorder/process_state.h"
#include "recorder/protocol.h"
#include "recorder/session_state.h"
#include "recorder/stop_reason.h"
#include "recorder/write_failure_notice.h"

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
    const PauseStep step = NextPauseStep(watch.pause, take.control.pauseChanges, SecondsNow());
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

// The commands and stop requests during a take, in order, until the take has a reason to
// end; the commands after that wait for its end, which a session's next step comes from.
void PumpSessionInputs(Session& session, Take& take) {
  DrainSessionCommands(session);
  if (gStopReason.load() != StopValue::None) {
    ApplyCommand(session.state, &take.control, SessionInput::Quit);
  }
  while (take.control.stop->load() == StopValue::None && !session.pending.empty()) {
    const SessionInput input = session.pending.front().input;
    session.pending.pop_front();
    ApplyCommand(session.state, &take.control, input);
  }
}

// One look at the take's device. A session hears of a loss and a return, so that ARMED after
// the take comes only once the microphone delivers.
void FollowTakeDevice(Session& session) {
  const WatchStep watched = FollowDevice(session.follow, SecondsNow());
  if (session.many && watched == WatchStep::Lost) {
    AdvanceSession(session.state, SessionInput::Lost);
  } else if (session.many && watched == WatchStep::Back) {
    AdvanceSession(session.state, SessionInput::Delivering);
  }
}

// Ticks until a command, a stop request or a limit sets a reason; returns it.
StopValue RunMainLoop(Session& session, Take& take) {
  CaptureBridge& bridge = *session.bridge;
  int32_t lastReportedLevel = -1;
  for (;;) {
    PumpSessionInputs(session, take);
    const StopValue reason = take.control.stop->load();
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
    if (WatchTake(*take.control.stop, bridge, take.watch)) {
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

// Waits for the take's first frames, for up to 5 s, as READY promises live audio; they go
// to the file as they come. A command or a stop request before them shortens the wait to at
// most one more second: the first words may be on their way, so READY and the final line
// come as they always did, but the request is honoured soon. A cancel whose wait ends
// without frames is Cancelled. A session's take that began while its microphone was lost
// keeps trying to open one meanwhile, as the armed session did.
FirstFrames WaitForFirstFrames(Session& session, Take& take) {
  const uint64_t start = take.at;
  const bool lost = session.many && session.follow.watch.lost;
  const bool arrived = WaitWithDeadline(
      take.noAudioAt, 1.0,
      [&] {
        PumpSessionInputs(session, take);
        if (lost) {
          FollowTakeDevice(session);
        }
        FeedTakeHereIfNeeded(*take.writer);
        return TakeWriterPosition(*take.writer) > start;
      },
      [&] { return take.control.stop->load() != StopValue::None; });
  if (arrived) {
    return FirstFrames::Arrived;
  }
  return take.control.stop->load() == StopValue::Cancel ? FirstFrames::Cancelled
                                                        : FirstFrames::NoAudio;
}
