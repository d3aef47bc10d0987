#include "recorder/session_commands.h"

// Hands a command to the take in progress: STOP, and a QUIT, which ends the take as STOP
// does; CANCEL; a PAUSE or RESUME when it changes the state asked for.
static void PassToTake(TakeControl& take, SessionInput input) {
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
        ++take.pauseChanges;
      }
      break;
    default:
      SetReasonOnce(*take.stop, StopValue::Stop);
      break;
  }
}

SessionStep ApplyCommand(SessionState& state, TakeControl* take, SessionInput input) {
  const SessionStep step = AdvanceSession(state, input);
  if (step.passToTake && take != nullptr) {
    PassToTake(*take, input);
  }
  return step;
}
