#pragma once

#include <cstdint>

// PAUSE and RESUME as the take hears them (TakeControl): a count of the changes of state that
// the commands made (a PAUSE while paused, or a RESUME while recording, is none), so an odd
// count means paused. The take's loop acts on each change at its tick, in order.

enum class PauseStep { None, Paused, Resumed };

// The main thread's side: whether it is paused, and the time spent paused, in seconds of a
// monotonic clock passed in.
struct PauseControl {
  uint32_t seen = 0;  // changes acted on
  bool paused = false;
  double since = 0.0;          // when the pause began
  double pausedSeconds = 0.0;  // of pauses that have ended
};

void ResetPauseControl(PauseControl& control);

// Acts on the next change not acted on yet; None when there is none. Call until None: a
// PAUSE and a RESUME between two ticks are both answered.
PauseStep NextPauseStep(PauseControl& control, uint32_t changes, double now);

// The seconds spent paused up to `now`, a pause still going on included.
double PausedSeconds(const PauseControl& control, double now);
