#include "capture/take_account.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/audio_fixtures.h"

namespace {

using fixtures::Samples;

TakeAccount Account(const Samples& samples, size_t block = 400) {
  TakeAccount take;
  ResetTakeAccount(take);
  for (size_t at = 0; at < samples.size(); at += block) {
    const uint32_t n = static_cast<uint32_t>(std::min(block, samples.size() - at));
    FeedTakeAccount(take, samples.data() + at, n, n);
  }
  return take;
}

// Each figure against what was played: a tone of known length and level, silence,
// full-scale clipping and speech with pauses.
TEST(TakeAccount, FiguresTable) {
  const Samples speech = fixtures::SpeechWithPauses();
  ASSERT_FALSE(speech.empty());
  const fixtures::Bounds spoken = fixtures::SoundBounds(speech, 64);
  Samples square(1000);
  for (size_t i = 0; i < square.size(); ++i) {
    square[i] = i % 2 ? 32767 : -32768;
  }
  struct {
    const char* why;
    Samples samples;
    uint64_t frames;
    int32_t peakLevel;
    uint64_t clipped;
    bool silent;
    bool silenceNoticed;
    fixtures::Bounds speech;  // within 150 ms; {-1, -1}: none
  } cases[] = {
      // A steady sound from the first sample is the floor: nothing stands out as speech.
      {"a half-scale tone, 2 s", fixtures::Tone(2.0, 0.5), 32000, 500, 0, false, false, {-1, -1}},
      {"a half-scale tone of 1 s after 0.5 s of a quiet room",
       fixtures::WithNoise(
           fixtures::Joined({fixtures::Zeros(0.5), fixtures::Tone(1.0, 0.5), fixtures::Zeros(0.5)}),
           0.0003),
       32000,
       500,
       0,
       false,
       false,
       {8000, 24000}},
      {"digital silence, 2 s", fixtures::Zeros(2.0), 32000, 0, 0, true, true, {-1, -1}},
      {"digital silence shorter than 1.5 s",
       fixtures::Zeros(1.49),
       23840,
       0,
       0,
       true,
       false,
       {-1, -1}},
      {"a quiet room is not digital silence",
       fixtures::WithNoise(fixtures::Zeros(4.0), 0.0003),
       64000,
       0,
       0,
       false,
       false,
       {-1, -1}},
      {"sound, then 2.9 s of zeros",
       fixtures::Joined({fixtures::Tone(0.5, 0.5), fixtures::Zeros(2.9)}),
       54400,
       500,
       0,
       false,
       false,
       {-1, -1}},
      {"sound, then 3 s of zeros",
       fixtures::Joined({fixtures::Tone(0.5, 0.5), fixtures::Zeros(3.0)}),
       56000,
       500,
       0,
       false,
       true,
       {-1, -1}},
      // Twice full scale: 10 of each 16 samples of a 1 kHz sine are at the rails.
      {"a tone clipped at full scale, 1 s",
       fixtures::Tone(1.0, 2.0),
       16000,
       1000,
       10000,
       false,
       false,
       {-1, -1}},
      {"-32768 counts as full scale", square, 1000, 1000, 1000, false, false, {-1, -1}},
      {"speech with pauses after 1 s of silence", speech, speech.size(), 744, 0, false, false,
       spoken},
  };
  for (const auto& c : cases) {
    const TakeAccount take = Account(c.samples);
    const TakeFigures figures = FiguresOfTake(take, 0, 0.0);
    EXPECT_EQ(figures.frames, c.frames) << c.why;
    EXPECT_EQ(figures.peakLevel, c.peakLevel) << c.why;
    EXPECT_EQ(figures.clipped, c.clipped) << c.why;
    EXPECT_EQ(figures.silent, c.silent) << c.why;
    EXPECT_EQ(take.silenceNoticed, c.silenceNoticed) << c.why;
    if (c.speech.start < 0) {
      EXPECT_EQ(figures.speechStart, -1) << c.why;
    } else {
      EXPECT_NEAR(figures.speechStart, c.speech.start, 150 * 16) << c.why;
      EXPECT_NEAR(figures.speechEnd, c.speech.end, 150 * 16) << c.why;
    }
  }
}

TEST(TakeAccount, LeadingSilenceIsNoticedAtExactlyOneAndAHalfSeconds) {
  // Blocks that straddle the mark: the watch counts samples, not blocks.
  for (size_t block : {400, 160, 7}) {
    EXPECT_FALSE(Account(fixtures::Zeros(1.5 - 1.0 / 16000), block).silenceNoticed) << block;
    EXPECT_TRUE(Account(fixtures::Zeros(1.5), block).silenceNoticed) << block;
  }
  // One sound sample in the first 1.5 s: only a 3 s run counts from then on.
  Samples almost = fixtures::Zeros(2.5);
  almost[100] = 1;
  EXPECT_FALSE(Account(almost).silenceNoticed);
}

TEST(TakeAccount, OnlyWrittenSamplesAreLookedAt) {
  const Samples loud = fixtures::Tone(0.1, 1.0);
  TakeAccount take;
  ResetTakeAccount(take);
  FeedTakeAccount(take, loud.data(), 400, 100);  // a short write: the rest is not in the file
  FeedTakeAccount(take, loud.data(), 400, 0);
  EXPECT_EQ(take.offered, 800u);
  EXPECT_EQ(take.frames, 100u);
  // Of the full-scale sine's first 100 samples, 12 are crests or troughs; the 700 samples
  // that did not reach the file hold 88 more.
  EXPECT_EQ(FiguresOfTake(take, 0, 0.0).clipped, 12u);
}

TEST(FramesWithinLimit, Table) {
  struct {
    uint64_t inFile, maxFrames;
    uint32_t count, allowed;
  } cases[] = {
      {0, 0, 400, 400},          // no limit
      {31600, 32000, 400, 400},  // the block that fills it exactly
      {31800, 32000, 400, 200},  // cut within the block
      {32000, 32000, 400, 0},    // full
      {40000, 32000, 400, 0},    // past it
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FramesWithinLimit(c.inFile, c.maxFrames, c.count), c.allowed) << c.inFile;
  }
}

TEST(TakeProgress, PublishesWhatTheMainThreadReads) {
  TakeAccount take;
  ResetTakeAccount(take);
  TakeProgress progress;
  ResetTakeProgress(progress);
  EXPECT_EQ(progress.lastSpeechEnd.load(), -1);
  const Samples zeros = fixtures::Zeros(1.5);
  FeedTakeAccount(take, zeros.data(), static_cast<uint32_t>(zeros.size()), 1000);
  PublishTakeProgress(take, progress);
  EXPECT_EQ(progress.offered.load(), 24000u);
  EXPECT_EQ(progress.frames.load(), 1000u);
  EXPECT_FALSE(progress.silenceNoticed.load());
}

}  // namespace
