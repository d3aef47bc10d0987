/*
 * Folds the take's count of pause changes into a paused flag and a running total of paused
 * seconds. Each NextPauseStep call acts on one change: it toggles the state, records when a pause
 * began, and on resume adds the pause's length. Example: changes 2, seen 0, now 10. The first call
 * returns Paused with since 10. The second returns Resumed and adds 0.
 */
#include "recorder/pause_control.h"

void ResetPauseControl(PauseControl& control) {
  control.seen = 0;
  control.paused = false;
  control.since = 0.0;
  control.pausedSeconds = 0.0;
}

PauseStep NextPauseStep(PauseControl& control, uint32_t changes, double now) {
  if (control.seen == changes) {
    return PauseStep::None;
  }
  ++control.seen;
  control.paused = !control.paused;
  if (control.paused) {
    control.since = now;
    return PauseStep::Paused;
  }
  // A clock that reads earlier than `since` adds nothing rather than a negative time.
  control.pausedSeconds += now > control.since ? now - control.since : 0.0;
  return PauseStep::Resumed;
}

double PausedSeconds(const PauseControl& control, double now) {
  // Adds the running pause only while paused. This function itself changes nothing.
  if (control.paused && now > control.since) {
    return control.pausedSeconds + (now - control.since);
  }
  return control.pausedSeconds;
}
