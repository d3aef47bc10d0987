#include "recorder/auto_stop.h"

#include <gtest/gtest.h>

namespace {

TEST(MakeAutoStopLimits, Table) {
  struct {
    double maxSeconds, silenceSeconds;
    uint64_t maxFrames, silenceFrames;
  } cases[] = {
      {0.0, 0.0, 0, 0},          // both off
      {2.0, 1.5, 32000, 24000},  // whole and decimal seconds
      {0.00001, 0.0, 1, 0},      // never below one frame, or it would mean no limit
      {1000000.0, 0.0, 16000000000ull, 0},
  };
  for (const auto& c : cases) {
    const AutoStopLimits limits = MakeAutoStopLimits(c.maxSeconds, c.silenceSeconds, 16000);
    EXPECT_EQ(limits.maxFrames, c.maxFrames) << c.maxSeconds;
    EXPECT_EQ(limits.silenceFrames, c.silenceFrames) << c.silenceSeconds;
  }
}

TEST(DecideAutoStop, Table) {
  const AutoStopLimits none = {0, 0};
  const AutoStopLimits max2 = {32000, 0};
  const AutoStopLimits silence1 = {0, 16000};
  const AutoStopLimits both = {32000, 16000};
  struct {
    const char* why;
    AutoStopLimits limits;
    uint64_t frames;
    int64_t lastSpeechEnd;
    AutoStop expected;
  } cases[] = {
      {"no limits", none, 1000000, 0, AutoStop::None},
      {"below the limit", max2, 31999, -1, AutoStop::None},
      {"at the limit", max2, 32000, -1, AutoStop::MaxSeconds},
      {"no speech yet: silence never ends the take", silence1, 1000000, -1, AutoStop::None},
      {"a pause shorter than the limit", silence1, 20000 + 15999, 20000, AutoStop::None},
      {"the pause reached the limit", silence1, 20000 + 16000, 20000, AutoStop::Silence},
      {"speech right at the start counts", silence1, 16000, 0, AutoStop::Silence},
      {"both reached: the silence came first", both, 32000, 10000, AutoStop::Silence},
      {"both reached: the limit came first", both, 32000, 20000, AutoStop::MaxSeconds},
      {"both reached at the same frame: the limit", both, 32000, 16000, AutoStop::MaxSeconds},
      {"neither", both, 25000, 20000, AutoStop::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecideAutoStop(c.limits, c.frames, c.lastSpeechEnd), c.expected) << c.why;
  }
}

TEST(AutoStopName, AsTheLineNamesIt) {
  EXPECT_STREQ(AutoStopName(AutoStop::MaxSeconds), "max-seconds");
  EXPECT_STREQ(AutoStopName(AutoStop::Silence), "silence");
}

}  // namespace
