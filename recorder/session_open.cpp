#include "recorder/session.h"

#include <memory>
#include <system_error>

#include "capture/capture.h"
#include "capture/capture_gate.h"
#include "overlay/overlay.h"
#include "recorder/command_reader.h"
#include "recorder/device_open.h"
#include "recorder/device_release.h"
#include "recorder/exit_code.h"
#include "recorder/main_wait.h"
#include "recorder/output_path.h"
#include "recorder/output_writer.h"
#include "recorder/parent_link.h"
#include "recorder/platform.h"
#include "recorder/process_state.h"
#include "recorder/stop_request.h"
#include "recorder/take.h"
#include "recorder/take_writer.h"
#include "recorder/tick_wait.h"

// The ring holds the longest pre-roll and, behind it, what arrives while the main thread is
// held up (an overlay's display that stopped answering, a device's release).
static const uint64_t kRingSlackFrames = kTakeRate * 10;

static void FinishRecordingNow(void* context) {
  SessionEnd* end = static_cast<SessionEnd*>(context);
  Session& session = *end->session;
  ReleaseCaptureDevice(session.device, *session.bridge, session.calls->stopDevice);
  if (end->take != nullptr && end->take->writer) {
    FinishTakeWriter(*end->take->writer, kFileCompletionWait, end->take->at);
  }
}

static void ReadCommandsThenFinish(CommandSource source, bool many) {
  KeepStopSignalsFromThisThread();
  ReadCommands(source, many);
  gReaderFinished.store(true);
  WakeTick();
}

// Waits for the device's opening until `deadline` on the monotonic clock; a stop request (a
// take's STOP or CANCEL, a signal) shortens the wait to at most one more second. True when
// the opening finished.
static bool WaitForOpening(Session& session, Take* take, DeviceOpening& opening, double deadline) {
  return WaitWithDeadline(
      deadline, 1.0,
      [&] {
        if (DeviceOpeningDone(opening)) {
          return true;
        }
        if (take != nullptr) {
          PumpSessionInputs(session, *take);
        }
        return false;
      },
      [&] {
        return gStopReason.load() != StopValue::None ||
               (take != nullptr && take->control.stop->load() != StopValue::None);
      });
}

// Session step: opens and starts the capture device into the ring. The opening and the start
// run on a thread of their own, so that a sound server that accepts the connection and never
// answers cannot hold up the stop requests; it obeys the wait for the first audio (`deadline`).
// Returns 0, or the code of a run that ends; `take`'s file, if one is open, is closed and
// deleted on a failure. An ARM that fails says nothing: the device watch tries again, and
// warns as for a lost device.
int OpenSessionDevice(Session& session, Take* take, double deadline, bool report) {
  const CaptureCalls& calls = *session.calls;
  const std::string& named = session.line->device;
  // Standard error stays quiet meanwhile: the back-ends tried on the way write on it.
  const int quiet = BeginQuietDeviceOpen();
  std::shared_ptr<DeviceOpening> opening =
      BeginDeviceOpening(calls, {named, false}, session.deviceConfig, nullptr);
  const bool done = WaitForOpening(session, take, *opening, deadline);
  std::string foundId;
  OpeningResult result;
  if (done) {
    result = TakeOpenedDevice(*opening, session.device, foundId);
  } else {
    AbandonDeviceOpening(*opening);  // a sound server that never answers: no audio
  }
  opening.reset();
  EndQuietDeviceOpen(quiet);
  std::string failure = "capture device delivered no audio";
  int code = kExitNoAudio;
  if (result.init == MA_SUCCESS) {
    // A device the parent named and that was found is the only one recorded from.
    session.follow.request = {foundId, !foundId.empty()};
    if (result.start == MA_SUCCESS) {
      session.bridge->device.store(session.device.device);
      OpenCaptureGate(*session.bridge);
      session.bridge->rerouted.store(false);
      if (!named.empty() && foundId.empty()) {
        WriteWarningLine(
            ("capture device not found: " + named + "; recording from the default microphone")
                .c_str());
      }
      return 0;
    }
    ReleaseCaptureDevice(session.device, *session.bridge, calls.stopDevice);
    failure = WithResult("capture device start failed: ", result.start);
    code = kExitDeviceStart;
  } else if (done) {
    failure = WithResult("capture device init failed: ", result.init);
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
void PrepareSession(Session& session, const CaptureCalls& calls, const CommandLine& line) {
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
  session.state = session.many ? StartSessionState() : SingleRunState();
  session.keptUpTo = 0;
  session.idleSince = 0.0;
}

// Session step, before any file: the signals and the other stop requests are heard from
// here on, so that a signal at any moment leaves a complete take or no file.
void StartStopRequests() {
  gStopReason.store(StopValue::None);
  OpenTickWake();
  AttachStopRequests(&gStopReason);
  InstallStopSignals();
}

// Session step: the session's end handler and the reader thread. Returns 0, or the code of
// a run that ends (`take`'s file is then completed and deleted).
int StartSessionLinks(Session& session, Take* take) {
  gSessionEnd.session = &session;
  gSessionEnd.take = take;
  SetSessionEndHandler(FinishRecordingNow, &gSessionEnd);
  try {
    gReaderFinished.store(false);  // a run's own reader: a test's earlier run had one too
    session.reader = std::thread(ReadCommandsThenFinish, session.commands, session.many);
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

// A reason that came from a signal or the overlay leaves the reader blocked in a read of an
// input that stays open. It holds no lock and touches nothing but process-wide atomics, so
// the process may end without it.
void LetGoOfReader(Session& session) {
  if (session.reader.joinable()) {
    if (gReaderFinished.load()) {
      session.reader.join();
    } else {
      session.reader.detach();
    }
  }
}

// Session step: the session's first audio, which a session announces with ARMED. Returns 0,
// or 7 when none came.
int ArmSession(Session& session) {
  const bool delivered = WaitWithDeadline(
      SecondsNow() + 5.0, 0.0, [&] { return session.bridge->framesCaptured.load() != 0; },
      [] { return gStopReason.load() != StopValue::None; });
  if (!delivered && gStopReason.load() != StopValue::None) {
    return 0;  // ended before it armed
  }
  if (!delivered) {
    WriteErrorLine("capture device delivered no audio");
    return kExitNoAudio;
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
int CloseSession(Session& session, int code) {
  DestroyOverlay();
  SetSessionEndHandler(nullptr, nullptr);
  StopDeviceFollow(session.follow);
  ReleaseCaptureDevice(session.device, *session.bridge, session.calls->stopDevice);
  LetGoOfReader(session);
  FinishOutputWriter();
  if (code == 0) {
    SignalShutDownFinished();
  }
  // The audio library may still be inside a device left behind, or an opening given up. After
  // a move to a new default it keeps the old stream open to the end (its WASAPI back-end
  // cannot release it from the move's own notification), and Wine's driver may fault at an
  // orderly end that takes the driver down beside it.
  if (ReleasesLeftBehind() > 0 || OpeningsLeftBehind() > 0 || session.bridge->everRerouted.load()) {
    EndProcessAtOnce(code);  // the final line is out: nothing is left to complete
  }
  return code;
}
