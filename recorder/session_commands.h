#pragma once

#include <cstdint>

#include "recorder/session_state.h"
#include "recorder/stop_reason.h"

// What a take in progress hears of the commands: its reason to end, and the PAUSE and RESUME
// that changed the state asked for. Main thread only.
struct TakeControl {
  StopReason* stop = nullptr;  // a single run's: the whole run's, which a signal sets too
  bool pauseAsked = false;     // a PAUSE awaits its RESUME
  uint32_t pauseChanges = 0;   // odd while paused; the take answers each change in order
};

// What one command or event does, for a single run and a session alike: the session's step
// (AdvanceSession) and, when the step passes it on, the take's. `take` is null while no take
// runs. Nothing after the take's reason is its own: a later command changes only the
// session. Returns the step for the driver to carry out.
SessionStep ApplyCommand(SessionState& state, TakeControl* take, SessionInput input);
