#pragma once

#include <cstdint>

// Why a take ends by itself: --max-seconds or --stop-after-silence.
enum class AutoStop { None, MaxSeconds, Silence };

struct AutoStopLimits {
  uint64_t maxFrames = 0;      // the file's most frames; 0 for no limit
  uint64_t silenceFrames = 0;  // frames without speech, after speech, that end it; 0 for never
};

// The limits for the options' seconds (0 for off) at `rate` frames a second. A limit is
// never below one frame.
AutoStopLimits MakeAutoStopLimits(double maxSeconds, double silenceSeconds, uint32_t rate);

// Whether the take is over, from the frames in the file, the end of its latest speech (-1
// before any) and how far the speech detector's verdict is final (SpeechSettledEnd): the
// silence is only counted up to there, so speech that has just resumed is no more pause.
// When both limits were reached, the one reached first in the audio wins.
AutoStop DecideAutoStop(const AutoStopLimits& limits, uint64_t frames, int64_t lastSpeechEnd,
                        uint64_t speechSettled);

// The reason as the AUTOSTOP line names it: "max-seconds" or "silence".
const char* AutoStopName(AutoStop reason);
