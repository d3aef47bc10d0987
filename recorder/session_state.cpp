#include "recorder/session_state.h"

SessionState StartSessionState() {
  SessionState state;
  state.phase = SessionPhase::Arming;
  state.coldTake = false;
  state.releaseAfterTake = false;
  state.quitAfterTake = false;
  state.deviceLost = false;
  return state;
}

SessionState SingleRunState() {
  SessionState state = StartSessionState();
  state.phase = SessionPhase::Recording;
  state.coldTake = true;
  state.quitAfterTake = true;
  return state;
}

static SessionStep NoStep() {
  return SessionStep{false, false, false, false, false, false};
}

// The take is over, whether it ran or could not start: the device stays armed unless the
// take was asked to release it, or began cold and never got going. ARMED says that the
// microphone delivers: a lost one is waited for, and ARMED comes when it delivers again.
static SessionStep AfterTake(SessionState& state, bool failed) {
  SessionStep step = NoStep();
  if (state.quitAfterTake) {
    state.phase = SessionPhase::Ended;
    return step;
  }
  if (state.releaseAfterTake || (failed && state.coldTake)) {
    step.closeDevice = true;
    step.writeReleased = true;
    state.phase = SessionPhase::Released;
  } else if (state.deviceLost) {
    state.phase = SessionPhase::Arming;
  } else {
    step.writeArmed = true;
    state.phase = SessionPhase::Armed;
  }
  state.releaseAfterTake = false;
  state.coldTake = false;
  return step;
}

static SessionStep WhileRecording(SessionState& state, SessionInput input) {
  SessionStep step = NoStep();
  switch (input) {
    case SessionInput::Stop:
    case SessionInput::Cancel:
    case SessionInput::Pause:
    case SessionInput::Resume:
      step.passToTake = true;
      break;
    case SessionInput::Quit:
      state.quitAfterTake = true;
      step.passToTake = true;
      break;
    case SessionInput::Release:
      state.releaseAfterTake = true;
      break;
    case SessionInput::Arm:
      state.releaseAfterTake = false;  // the app changed its mind before the take ended
      break;
    case SessionInput::Lost:
      state.deviceLost = true;
      break;
    case SessionInput::Delivering:
      state.deviceLost = false;
      break;
    case SessionInput::TakeEnded:
      return AfterTake(state, false);
    case SessionInput::TakeFailed:
      return AfterTake(state, true);
    default:
      break;  // a START during a take is ignored
  }
  return step;
}

SessionStep AdvanceSession(SessionState& state, SessionInput input) {
  SessionStep step = NoStep();
  if (state.phase == SessionPhase::Ended) {
    return step;
  }
  if (state.phase == SessionPhase::Recording) {
    return WhileRecording(state, input);
  }
  if (input == SessionInput::Quit) {
    state.phase = SessionPhase::Ended;
    return step;
  }
  const bool released = state.phase == SessionPhase::Released;
  switch (input) {
    case SessionInput::Start:
      step.openDevice = released;
      step.beginTake = true;
      state.coldTake = released;
      state.deviceLost = state.deviceLost && !released;  // a device opened anew is not lost
      state.phase = SessionPhase::Recording;
      break;
    case SessionInput::Arm:
      if (released) {
        step.openDevice = true;
        state.deviceLost = false;
        state.phase = SessionPhase::Arming;
      }
      break;
    case SessionInput::Release:
    case SessionInput::Idle:
      if (!released) {
        step.closeDevice = true;
        step.writeReleased = true;
        state.phase = SessionPhase::Released;
      }
      break;
    case SessionInput::Delivering:
      state.deviceLost = false;
      if (state.phase == SessionPhase::Arming) {
        step.writeArmed = true;
        state.phase = SessionPhase::Armed;
      }
      break;
    case SessionInput::Lost:
      if (!released) {
        state.deviceLost = true;
      }
      if (state.phase == SessionPhase::Armed) {
        state.phase = SessionPhase::Arming;
      }
      break;
    default:
      break;  // STOP, CANCEL, PAUSE, RESUME while no take runs are ignored
  }
  return step;
}
