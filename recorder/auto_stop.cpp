/*
 * Decides when a take stops by itself: at a maximum length, or after a spell of silence following
 * the last speech. Both limits are turned from seconds into frames at the take's rate, and 0
 * switches a limit off.
 */
#include "recorder/auto_stop.h"

#include <cmath>

static uint64_t FramesOf(double seconds, uint32_t rate) {
  // Zero, negative or NaN seconds give 0; any positive time gives at least one frame.
  if (!(seconds > 0.0)) {
    return 0;
  }
  const double frames = std::floor(seconds * rate + 0.5);
  return frames < 1.0 ? 1 : static_cast<uint64_t>(frames);
}

AutoStopLimits MakeAutoStopLimits(double maxSeconds, double silenceSeconds, uint32_t rate) {
  AutoStopLimits limits;
  limits.maxFrames = FramesOf(maxSeconds, rate);
  limits.silenceFrames = FramesOf(silenceSeconds, rate);
  return limits;
}

AutoStop DecideAutoStop(const AutoStopLimits& limits, uint64_t frames, int64_t lastSpeechEnd,
                        uint64_t speechSettled) {
  const bool full = limits.maxFrames != 0 && frames >= limits.maxFrames;
  bool quiet = false;
  uint64_t quietAt = 0;
  // A negative lastSpeechEnd means no speech yet, so silence cannot stop the take.
  if (limits.silenceFrames != 0 && lastSpeechEnd >= 0) {
    quietAt = static_cast<uint64_t>(lastSpeechEnd) + limits.silenceFrames;
    quiet = speechSettled >= quietAt;
  }
  if (full && quiet) {
    // When both hold, whichever limit was reached first names the reason.
    return quietAt < limits.maxFrames ? AutoStop::Silence : AutoStop::MaxSeconds;
  }
  if (full) {
    return AutoStop::MaxSeconds;
  }
  return quiet ? AutoStop::Silence : AutoStop::None;
}

const char* AutoStopName(AutoStop reason) {
  switch (reason) {
    case AutoStop::MaxSeconds:
      return "max-seconds";
    case AutoStop::Silence:
      return "silence";
    case AutoStop::None:
      break;
  }
  return "";
}
