#include "capture/speech_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/audio_fixtures.h"

namespace {

using fixtures::Samples;

// What the detector makes of a signal fed in blocks of `block` samples, and the longest
// stretch without speech between its first start and its last end.
struct Found {
  int64_t start, end;
  int64_t longestGap;
};

Found Detect(const Samples& samples, size_t block) {
  SpeechDetector detector;
  ResetSpeechDetector(detector);
  Found found = {-1, -1, 0};
  for (size_t at = 0; at < samples.size(); at += block) {
    const size_t n = std::min(block, samples.size() - at);
    const int64_t endBefore = detector.lastEnd;
    FeedSpeechDetector(detector, samples.data() + at, static_cast<uint32_t>(n));
    if (endBefore >= 0 && detector.lastEnd > endBefore) {
      // Speech came back: the pause it ended lasted until this block's speech began.
      found.longestGap = std::max(found.longestGap, static_cast<int64_t>(at) - endBefore);
    }
  }
  found.start = detector.firstStart;
  found.end = detector.lastEnd;
  return found;
}

const int64_t kMs = 16;  // samples per millisecond
const int64_t kBoundsTolerance = 150 * kMs;

TEST(SpeechDetector, FixtureIsThere) {
  ASSERT_GT(fixtures::SpeechWithPauses().size(), 4u * 16000) << ORLENDA_TEST_DATA;
}

TEST(SpeechDetector, BoundsOfSoundAgainstWhatWasPlayed) {
  const Samples speech = fixtures::SpeechWithPauses();
  const fixtures::Bounds spoken = fixtures::SoundBounds(speech, 64);
  const Samples tone =
      fixtures::Joined({fixtures::Zeros(1.0), fixtures::Tone(1.0, 0.5), fixtures::Zeros(1.0)});
  struct {
    const char* why;
    Samples samples;
    fixtures::Bounds expected;  // {-1, -1}: no speech
  } cases[] = {
      {"digital silence", fixtures::Zeros(4.0), {-1, -1}},
      {"a quiet room", fixtures::WithNoise(fixtures::Zeros(4.0), 0.0003), {-1, -1}},
      {"a noisy room: the floor follows the noise",
       fixtures::WithNoise(fixtures::Zeros(4.0), 0.02),
       {-1, -1}},
      {"a 20 ms click is no word",
       fixtures::Joined({fixtures::Zeros(1.0), fixtures::Tone(0.02, 0.8), fixtures::Zeros(1.0)}),
       {-1, -1}},
      {"a tone is sound from its start to its end",
       fixtures::WithNoise(tone, 0.0003),
       {16000, 32000}},
      {"a 5 s tone is speech to its end: the floor from before it judges it",
       fixtures::WithNoise(
           fixtures::Joined({fixtures::Zeros(1.0), fixtures::Tone(5.0, 0.5), fixtures::Zeros(1.0)}),
           0.0003),
       {16000, 96000}},
      {"a steady tone held past 10 s becomes the floor",
       fixtures::WithNoise(fixtures::Joined({fixtures::Zeros(1.0), fixtures::Tone(15.0, 0.5),
                                             fixtures::Zeros(1.0)}),
                           0.0003),
       {16000, 11 * 16000}},
      {"a click 0.5 s after the sound is past the hangover",
       fixtures::WithNoise(
           fixtures::Joined({fixtures::Zeros(1.0), fixtures::Tone(0.5, 0.5), fixtures::Zeros(0.5),
                             fixtures::Tone(0.02, 0.8), fixtures::Zeros(1.0)}),
           0.0003),
       {16000, 24000}},
      {"speech with pauses in digital silence", speech, spoken},
      {"speech in a quiet room", fixtures::WithNoise(speech, 0.0003), spoken},
      {"speech in a noisy room", fixtures::WithNoise(speech, 0.005), spoken},
      {"speech from the first sample: found once the floor falls, traced back to its start",
       fixtures::WithNoise(Samples(speech.begin() + spoken.start, speech.end()), 0.0003),
       {0, spoken.end - spoken.start}},
  };
  for (const auto& c : cases) {
    for (size_t block : {400, 160, 37}) {
      const Found found = Detect(c.samples, block);
      if (c.expected.start < 0) {
        EXPECT_EQ(found.start, -1) << c.why << ", blocks of " << block;
        EXPECT_EQ(found.end, -1) << c.why << ", blocks of " << block;
        continue;
      }
      EXPECT_NEAR(found.start, c.expected.start, kBoundsTolerance) << c.why << ", " << block;
      EXPECT_NEAR(found.end, c.expected.end, kBoundsTolerance) << c.why << ", " << block;
    }
  }
}

TEST(SpeechDetector, PauseBetweenPhrasesMeasuresAsPlayed) {
  // Between the two phrases the recording holds 0.6 s of silence; within a phrase no word
  // gap comes near it. A silence timer built on the detector must see the same.
  const Samples speech = fixtures::SpeechWithPauses();
  for (double noise : {0.0, 0.0003, 0.005}) {
    const Found found = Detect(fixtures::WithNoise(speech, noise), 400);
    EXPECT_NEAR(found.longestGap, 600 * kMs, 150 * kMs) << "noise " << noise;
  }
}

TEST(SpeechDetector, FloorFallsAsSoonAsTheRoomQuietens) {
  // Three seconds of loud noise raise the floor; once the room is quiet again, speech that
  // would not have stood out against the noise is found from its first word.
  const Samples speech = fixtures::SpeechWithPauses();
  const Samples loud = fixtures::WithNoise(fixtures::Zeros(3.0), 0.05);
  const Samples later = fixtures::Joined({loud, fixtures::WithNoise(speech, 0.0003)});
  const Found found = Detect(later, 400);
  const fixtures::Bounds spoken = fixtures::SoundBounds(speech, 64);
  EXPECT_NEAR(found.start, 3 * 16000 + spoken.start, kBoundsTolerance);
  EXPECT_NEAR(found.end, 3 * 16000 + spoken.end, kBoundsTolerance);
}

TEST(FrameEnergyDb, Table) {
  struct {
    double sumOfSquares;
    uint32_t count;
    double db;
  } cases[] = {
      {0.0, 160, -100.0},                     // digital silence
      {160.0 * 32768.0 * 32768.0, 160, 0.0},  // a full-scale square wave
      {160.0 * 3276.8 * 3276.8, 160, -20.0},  // a tenth of it
      {1.0, 160, -100.0},                     // below the range
      {5.0, 0, -100.0},                       // no samples
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(FrameEnergyDb(c.sumOfSquares, c.count), c.db, 1e-9) << c.sumOfSquares;
  }
}

}  // namespace

namespace {

// The detector's events, in order, of a signal fed in blocks of `block` samples.
std::vector<SpeechEvent> Events(const Samples& samples, size_t block, SpeechDetector& detector) {
  ResetSpeechDetector(detector);
  std::vector<SpeechEvent> events;
  uint64_t read = 0;
  for (size_t at = 0; at < samples.size(); at += block) {
    const size_t n = std::min(block, samples.size() - at);
    FeedSpeechDetector(detector, samples.data() + at, static_cast<uint32_t>(n));
    for (; read < detector.eventCount; ++read) {
      events.push_back(detector.events[read % kSpeechEventSlots]);
    }
  }
  return events;
}

TEST(SpeechDetector, EventsAlternateAndTheFirstAndLastAreTheBounds) {
  const Samples tones =
      fixtures::Joined({fixtures::WithNoise(fixtures::Zeros(1.0), 0.001), fixtures::Tone(0.5, 0.3),
                        fixtures::WithNoise(fixtures::Zeros(0.8), 0.001), fixtures::Tone(0.7, 0.3),
                        fixtures::WithNoise(fixtures::Zeros(1.0), 0.001)});
  const Samples speech = fixtures::SpeechWithPauses();
  for (const Samples* samples : {&tones, &speech}) {
    for (size_t block : {160u, 400u, 2048u}) {
      SpeechDetector detector;
      const std::vector<SpeechEvent> events = Events(*samples, block, detector);
      ASSERT_GE(events.size(), 2u);
      ASSERT_EQ(events.size() % 2, 0u) << "every stretch that begins ends after its hangover";
      for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].end, i % 2 == 1) << i;
        if (i > 0) {
          EXPECT_GE(events[i].at, events[i - 1].at) << i;
        }
      }
      EXPECT_EQ(events.front().at, detector.firstStart);
      EXPECT_EQ(events.back().at, detector.lastEnd);
      if (samples == &tones) {
        ASSERT_EQ(events.size(), 4u) << block;
        EXPECT_NEAR(static_cast<double>(events[1].at), 1.5 * 16000, 20.0 * kMs);
        EXPECT_NEAR(static_cast<double>(events[2].at), 2.3 * 16000, 40.0 * kMs);
      }
    }
  }
}

}  // namespace
