#pragma once

#include <atomic>

#include "capture/capture_bridge.h"
#include "recorder/stop_request.h"

// The driver's process-wide state, all in one place. Each item is here, not on the driver's
// stack, because something may reach it after the session that uses it has gone:
// - the command reader may still be blocked in a read when the process ends, and queues the
//   commands (command_reader.cpp) and writes its own end;
// - a signal may come at any time, and sets gStopReason;
// - the audio library's thread of a device whose release never returned may still call
//   back, and finds the gate of gBridge closed;
// - the end of the user's session (a logoff) comes on a thread of the system's, and finds
//   the session and its take through gSessionEnd.

struct Session;
struct Take;

// Ends the whole session (a signal, a logoff, the overlay's close).
extern StopReason gStopReason;
// Ends a session's take in progress; a single run's one take ends with gStopReason.
extern StopReason gTakeStop;
// The reader has returned: it may be joined.
extern std::atomic<bool> gReaderFinished;
// Between the capture callback, the file's writer and the main thread.
extern CaptureBridge gBridge;

// What the end of the user's session (a logoff) finds: the file must be complete before the
// system ends the process.
struct SessionEnd {
  Session* session = nullptr;
  Take* take = nullptr;  // null while no take runs
};
extern SessionEnd gSessionEnd;
