#pragma once

#include <chrono>

// The main loop's wait between ticks, which ends early once the recording is to end: the
// command reader, a signal handler and the overlay wake it as soon as they set a stop
// reason, so that STOP is answered at once rather than at the next tick. A wake is kept: it
// only ever means the end, so every later wait returns at once too.

// Makes the wake-up ready; once, before anything can wake it. Returns false when the system
// gave nothing to wait on (the waits are then plain sleeps).
bool OpenTickWake();

// Ends the current wait and every later one. Async-signal-safe (POSIX: a write to a pipe)
// and safe from any thread; does nothing before OpenTickWake.
void WakeTick();

// Forgets the wakes so far: for a session, whose reader wakes the main thread for every
// command, and which looks at what woke it after each wait. Main thread only.
void ResetTickWake();

// Waits for `length` on the monotonic clock, or until woken. On Windows, window messages
// that arrive meanwhile are dispatched as they come, without ending the wait. Returns true
// when woken.
bool WaitForTick(std::chrono::milliseconds length);
