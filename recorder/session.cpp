#include "recorder/session.h"

#include <chrono>
#include <vector>

#include "capture/device_watch.h"
#include "overlay/overlay.h"
#include "recorder/device_release.h"
#include "recorder/exit_code.h"
#include "recorder/main_wait.h"
#include "recorder/output_path.h"
#include "recorder/parent_link.h"
#include "recorder/process_state.h"
#include "recorder/session_commands.h"
#include "recorder/take.h"
#include "recorder/tick_wait.h"

void DrainSessionCommands(Session& session) {
  ResetTickWake();
  std::vector<SessionCommand> commands;
  TakeCommands(commands);
  session.pending.insert(session.pending.end(), commands.begin(), commands.end());
}

// A session's take from its START to its final line, or to the WARNING of one that could
// not start. Returns how it ended, for the session's next step.
static SessionInput RunSessionTake(Session& session, const std::string& text, bool cold) {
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
  return ran ? SessionInput::TakeEnded : SessionInput::TakeFailed;
}

// Carries out a session's step for a command or an event. A START runs its whole take, and
// how the take ended makes the step that follows it.
static void ApplySessionStep(Session& session, SessionStep step, const std::string& path) {
  if (step.openDevice && !step.beginTake) {
    OpenSessionDevice(session, nullptr, SecondsNow() + kNoAudioSeconds, false);
    StartDeviceWatch(session.follow.watch, session.bridge->framesCaptured.load(), SecondsNow());
  }
  if (step.beginTake) {
    step = AdvanceSession(session.state, RunSessionTake(session, path, step.openDevice));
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
void RunSession(Session& session) {
  uint64_t framesSeen = 0;
  ShowTakeOverlay(session, false);
  while (session.state.phase != SessionPhase::Ended) {
    DrainSessionCommands(session);
    if (gStopReason.load() != StopValue::None) {
      session.pending.push_front(SessionCommand{SessionInput::Quit, std::string()});
    }
    while (!session.pending.empty() && session.state.phase != SessionPhase::Ended) {
      const SessionCommand command = session.pending.front();
      session.pending.pop_front();
      ApplySessionStep(session, ApplyCommand(session.state, nullptr, command.input), command.path);
    }
    if (session.state.phase == SessionPhase::Ended) {
      break;
    }
    WatchArmedDevice(session, framesSeen);
    PumpWindowMessages();
    WaitForTick(ArmedWaitLength(session));
  }
}
