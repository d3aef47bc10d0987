/*
 * Tests the auto-stop rules. MakeAutoStopLimits turns seconds into frame counts at 16 kHz, with 0
 * meaning off. DecideAutoStop picks between the length limit and a silence after speech, from the
 * frames offered, the end of the last speech and how far the speech verdict is settled. The block
 * tests run whole generated signals through the take account. After each block they publish and
 * read its progress as the main thread does, and check where the silence limit first fires.
 */
#include "recorder/auto_stop.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "capture/take_account.h"
#include "tests/audio_fixtures.h"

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
    // 1,000,000 s at 16 kHz is 16,000,000,000 frames, more than 32 bits hold, and the row expects
    // it exactly.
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
  // Silence counts from lastSpeechEnd up to `settled`, not up to `frames`. For example, 20000 +
  // 16000 settled gives a pause of 16000 and Silence, while 15900 gives None even with frames 400
  // further on. When both limits are reached, the earlier frame wins. With speech ending at 10000,
  // the silence limit is met at 26000, before 32000. Ending at 20000 it would be met at 36000, so
  // the length limit wins. A tie at 32000 goes to the length limit. lastSpeechEnd -1 means no
  // speech, which never ends a take.
  struct {
    const char* why;
    AutoStopLimits limits;
    uint64_t frames;
    int64_t lastSpeechEnd;
    uint64_t settled;  // how far the detector's verdict is final
    AutoStop expected;
  } cases[] = {
      {"no limits", none, 1000000, 0, 1000000, AutoStop::None},
      {"below the limit", max2, 31999, -1, 31999, AutoStop::None},
      {"at the limit", max2, 32000, -1, 32000, AutoStop::MaxSeconds},
      {"no speech yet: silence never ends the take", silence1, 1000000, -1, 1000000,
       AutoStop::None},
      {"a pause shorter than the limit", silence1, 20000 + 15999, 20000, 20000 + 15999,
       AutoStop::None},
      {"the pause reached the limit", silence1, 20000 + 16000, 20000, 20000 + 16000,
       AutoStop::Silence},
      {"speech right at the start counts", silence1, 16000, 0, 16000, AutoStop::Silence},
      {"both reached: the silence came first", both, 32000, 10000, 32000, AutoStop::Silence},
      {"both reached: the limit came first", both, 32000, 20000, 32000, AutoStop::MaxSeconds},
      {"both reached at the same frame: the limit", both, 32000, 16000, 32000,
       AutoStop::MaxSeconds},
      {"neither", both, 25000, 20000, 25000, AutoStop::None},
      {"speech resuming within the limit: its onset is no pause", silence1, 20000 + 16400, 20000,
       20000 + 15900, AutoStop::None},
      {"a pause judged to its end reached the limit", silence1, 20000 + 16400, 20000, 20000 + 16000,
       AutoStop::Silence},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecideAutoStop(c.limits, c.frames, c.lastSpeechEnd, c.settled), c.expected) << c.why;
  }
}

// Where the silence limit first ends a take fed block by block, as the main thread decides
// after each publication; -1 when it never does.
int64_t SilenceStopAt(const fixtures::Samples& samples, double silenceSeconds, size_t block) {
  // The silence limit alone; the length limit is off.
  const AutoStopLimits limits = MakeAutoStopLimits(0.0, silenceSeconds, 16000);
  TakeAccount take;
  ResetTakeAccount(take);
  TakeProgress progress;
  ResetTakeProgress(progress);
  for (size_t at = 0; at < samples.size(); at += block) {
    // The last block takes whatever remains of the signal.
    const uint32_t n = static_cast<uint32_t>(std::min(block, samples.size() - at));
    FeedTakeAccount(take, samples.data() + at, n, n);
    PublishTakeProgress(take, progress);
    // The decision uses only the published view, so the stop is seen at the end of a block, never
    // inside one.
    const TakeProgressView seen = ReadTakeProgress(progress);
    if (DecideAutoStop(limits, seen.offered, seen.lastSpeechEnd, seen.speechSettled) ==
        AutoStop::Silence) {
      return static_cast<int64_t>(seen.offered);
    }
  }
  return -1;
}

// `count` bursts of a tone, each `gap` seconds after the one before, after 1 s of silence and
// followed by 2 s of it, in a quiet room.
fixtures::Samples Bursts(int count, double burst, double gap) {
  // Noise of 0.0003 of full scale, about 10 sample units, makes the quiet parts a quiet room
  // rather than exact zeros.
  fixtures::Samples out = fixtures::Zeros(1.0);
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      out = fixtures::Joined({out, fixtures::Zeros(gap)});
    }
    out = fixtures::Joined({out, fixtures::Tone(burst, 0.5)});
  }
  return fixtures::WithNoise(fixtures::Joined({out, fixtures::Zeros(2.0)}), 0.0003);
}

TEST(DecideAutoStop, SilenceLimitOverGeneratedBlocks) {
  // Sixteen frames per millisecond at 16 kHz; stopAt is in milliseconds times 16.
  const int64_t kMs = 16;
  struct {
    const char* why;
    fixtures::Samples samples;
    double silenceSeconds;
    // In the second case the first burst ends at 1.4 s, speech at 1.5 s, and 0.5 s later, at 2.0
    // s, the take ends before the next burst at 2.1 s. With gaps of 0.59 s, each pause after a
    // speech end lasts 0.49 s, just under 0.5 s. The click sits at 1.88 s, inside the pause, yet
    // the stop still comes at 2.0 s.
    int64_t stopAt;  // where the take ends, within 60 ms after; -1: never
  } cases[] = {
      // The last burst ends at 1 + 9 * 0.4 + 8 * 0.59 = 9.32 s. Speech ends 0.1 s after its
      // last loud sound, where a word fades into the room.
      {"pauses just shorter than the limit never end the take", Bursts(9, 0.4, 0.59), 0.5,
       (9320 + 100 + 500) * kMs},
      {"pauses past the limit and the tail end it after the first burst", Bursts(9, 0.4, 0.7), 0.5,
       (1400 + 100 + 500) * kMs},
      {"a 5 s tone switched on and held is no speech: the take never ends",
       fixtures::WithNoise(
           fixtures::Joined({fixtures::Zeros(1.0), fixtures::Tone(5.0, 0.5), fixtures::Zeros(2.0)}),
           0.0003),
       1.0, -1},
      {"a click in the pause is no speech",
       fixtures::WithNoise(
           fixtures::Joined({fixtures::Zeros(1.0), fixtures::Tone(0.4, 0.5), fixtures::Zeros(0.48),
                             fixtures::Tone(0.02, 0.8), fixtures::Zeros(1.0)}),
           0.0003),
       0.5, (1400 + 100 + 500) * kMs},
  };
  for (const auto& c : cases) {
    // Blocks of 400, 160 and 37 frames. A stop is seen only at a block's end, up to 25 ms late
    // with 400, and the 60 ms window allows for it. 37 does not divide 16, so the block edges fall
    // between milliseconds.
    for (size_t block : {400, 160, 37}) {
      const int64_t at = SilenceStopAt(c.samples, c.silenceSeconds, block);
      if (c.stopAt < 0) {
        EXPECT_EQ(at, -1) << c.why << ", blocks of " << block;
        continue;
      }
      EXPECT_GE(at, c.stopAt) << c.why << ", blocks of " << block;
      EXPECT_LE(at, c.stopAt + 60 * kMs) << c.why << ", blocks of " << block;
    }
  }
}

TEST(AutoStopName, AsTheLineNamesIt) {
  // The exact strings are checked, so a renamed reason shows up here.
  EXPECT_STREQ(AutoStopName(AutoStop::MaxSeconds), "max-seconds");
  EXPECT_STREQ(AutoStopName(AutoStop::Silence), "silence");
}

}  // namespace
