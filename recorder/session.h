#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <thread>

#include <miniaudio.h>

#include "capture/capture_bridge.h"
#include "recorder/command_line.h"
#include "recorder/device_follow.h"
#include "recorder/recorder.h"
#include "recorder/scoped_audio.h"
#include "recorder/command_reader.h"
#include "recorder/session_state.h"

// The session: from the start to the end of the run. The device, the ring, the reader and
// the output writer live as long as it does. A single run is a session of one take.
struct Session {
  const CaptureCalls* calls = nullptr;
  const CommandLine* line = nullptr;
  bool many = false;  // --session: takes come with START; otherwise one take from the start
  CaptureBridge* bridge = nullptr;
  ScopedCaptureDevice device;
  ma_device_config deviceConfig{};
  DeviceFollow follow;
  SessionState state;
  std::deque<SessionCommand> pending;  // read, not yet acted on
  CommandSource commands;              // the reader's input
  std::thread reader;
  uint64_t keptUpTo = 0;   // the ring's frame where the last take's file ended
  double idleSince = 0.0;  // when the session last became armed with no take
};

struct Take;

// How long READY waits for live audio: for the device's opening, then its first frames.
const double kNoAudioSeconds = 5.0;

// The session's steps, in the order a run takes them (session_open.cpp).

// The ring, the bridge and the device's configuration, before any device.
void PrepareSession(Session& session, const CaptureCalls& calls, const CommandLine& line);

// The signals and the other stop requests are heard from here on, before any file.
void StartStopRequests();

// The session's end handler and the reader thread. Returns 0, or the code of a run that
// ends (`take`'s file is then completed and deleted).
int StartSessionLinks(Session& session, Take* take);

// Opens and starts the capture device into the ring, waiting for it until `deadline`.
// Returns 0, or the code of a run that ends; `take`'s file, if one is open, is closed and
// deleted on a failure. `report` false: an ARM that fails says nothing.
int OpenSessionDevice(Session& session, Take* take, double deadline, bool report = true);

// The session's first audio, which a session announces with ARMED. Returns 0, or 7.
int ArmSession(Session& session);

// Between takes until the session ends (session.cpp).
void RunSession(Session& session);

// Moves the commands that the reader has read to `session.pending`, in order.
void DrainSessionCommands(Session& session);

// Joins the reader when it has finished, else leaves it to the process's end.
void LetGoOfReader(Session& session);

// The end: everything released, the last line out. Returns `code`.
int CloseSession(Session& session, int code);
