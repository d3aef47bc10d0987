#include "capture/speech_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/audio_fixtures.h"

namespace {

using fixtures::Samples;

// What the detector makes of a signal fed in blocks of `block` samples, and the longest
// silence that a timer built on it counts (from the speech's end up to where the verdict is
// final) between its first start and its last end.
struct Found {
  int64_t start, end;
  int64_t longestGap;
};

Found Detect(const Samples& samples, size_t block) {
  SpeechDetector detector;
  ResetSpeechDetector(detector);
  Found found = {-1, -1, 0};
  int64_t silence = 0;  // the longest counted since the latest end
  for (size_t at = 0; at < samples.size(); at += block) {
    const size_t n = std::min(block, samples.size() - at);
    const int64_t endBefore = detector.lastEnd;
    FeedSpeechDetector(detector, samples.data() + at, static_cast<uint32_t>(n));
    if (endBefore >= 0 && detector.lastEnd > endBefore) {
      found.longestGap = std::max(found.longestGap, silence);  // speech came back
      silence = 0;
    }
    if (detector.lastEnd >= 0) {
      const int64_t counted = static_cast<int64_t>(SpeechSettledEnd(detector)) - detector.lastEnd;
      silence = std::max(silence, counted);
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

// Sounds of a room that are no speech, each `seconds` long.
Samples Hum(double seconds, double amplitude) {  // mains hum: 50 Hz and its harmonics
  Samples out = fixtures::Zeros(seconds);
  for (size_t i = 0; i < out.size(); ++i) {
    double v = 0.0;
    for (int h = 1; h <= 5; ++h) {
      v += std::sin(2.0 * 3.14159265358979 * 50.0 * h * i / 16000.0) / h;
    }
    out[i] = fixtures::Clamp(amplitude * 32767.0 * v / 2.3);
  }
  return out;
}

// Decaying bursts every `every` seconds: a key's click (2 ms) or a knock (a 200 Hz thump
// that dies away in about 40 ms).
Samples Strikes(double seconds, double every, double amplitude, bool knock) {
  Samples out = fixtures::Zeros(seconds);
  uint32_t state = 99;
  for (size_t at = 1600; at + 2400 < out.size(); at += static_cast<size_t>(every * 16000)) {
    for (size_t i = 0; i < 2400; ++i) {
      state = state * 1664525u + 1013904223u;
      const double noise = (state >> 8) / 8388608.0 - 1.0;
      const double wave =
          knock ? std::sin(2.0 * 3.14159265358979 * 200.0 * i / 16000.0) + 0.3 * noise : noise;
      const double decay = std::exp(-static_cast<double>(i) / (knock ? 190.0 : 32.0));
      out[at + i] = fixtures::Clamp(out[at + i] + amplitude * 32767.0 * decay * wave);
    }
  }
  return out;
}

Samples Added(const Samples& a, const Samples& b) {
  Samples out(a);
  for (size_t i = 0; i < out.size() && i < b.size(); ++i) {
    out[i] = fixtures::Clamp(static_cast<double>(a[i]) + b[i]);
  }
  return out;
}

TEST(SpeechDetector, BoundsOfSoundAgainstWhatWasPlayed) {
  const Samples speech = fixtures::SpeechWithPauses();
  const fixtures::Bounds spoken = fixtures::SoundBounds(speech, 64);
  const Samples tone =
      fixtures::Joined({fixtures::Zeros(1.0), fixtures::Tone(1.0, 0.5), fixtures::Zeros(1.0)});
  const fixtures::Bounds afterRoom = {spoken.start + 2 * 16000, spoken.end + 2 * 16000};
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
      {"typing: clicks dozens of milliseconds apart hold no syllable",
       fixtures::WithNoise(Strikes(4.0, 0.12, 0.5, false), 0.0003),
       {-1, -1}},
      {"knocks die away before a syllable would",
       fixtures::WithNoise(Strikes(4.0, 0.18, 0.6, true), 0.0003),
       {-1, -1}},
      {"mains hum switched on with the take",
       fixtures::WithNoise(fixtures::Joined({fixtures::Zeros(0.2), Hum(4.0, 0.5)}), 0.0003),
       {-1, -1}},
      {"a hiss switched on is the room's noise from then on",
       fixtures::Joined({fixtures::WithNoise(fixtures::Zeros(1.0), 0.0003),
                         fixtures::WithNoise(fixtures::Zeros(5.0), 0.05)}),
       {-1, -1}},
      {"a steady tone switched on and held never falls back: no speech",
       fixtures::WithNoise(
           fixtures::Joined({fixtures::Zeros(1.0), fixtures::Tone(5.0, 0.5), fixtures::Zeros(1.0)}),
           0.0003),
       {-1, -1}},
      {"a tone held for a second and ended is a sound like a word: from its start to its end",
       fixtures::WithNoise(tone, 0.0003),
       {16000, 32000}},
      {"a click 0.5 s after the sound is past the hangover",
       fixtures::WithNoise(
           fixtures::Joined({fixtures::Zeros(1.0), fixtures::Tone(0.5, 0.5), fixtures::Zeros(0.5),
                             fixtures::Tone(0.02, 0.8), fixtures::Zeros(1.0)}),
           0.0003),
       {16000, 24000}},
      {"speech with pauses in digital silence", speech, spoken},
      {"speech in a quiet room", fixtures::WithNoise(speech, 0.0003), spoken},
      {"speech in a noisy room", fixtures::WithNoise(speech, 0.005), spoken},
      {"speech over loud mains hum",
       Added(fixtures::WithNoise(speech, 0.0003), Hum(speech.size() / 16000.0, 0.3)), spoken},
      {"speech 2 s after a hiss was switched on",
       fixtures::Joined(
           {fixtures::WithNoise(fixtures::Zeros(0.5), 0.0003),
            fixtures::WithNoise(fixtures::Joined({fixtures::Zeros(1.5), speech}), 0.01)}),
       afterRoom},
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
      // A word's end fades into the room: speech ends a little after the last loud sound.
      EXPECT_GE(found.end, c.expected.end - 50 * kMs) << c.why << ", " << block;
      EXPECT_LE(found.end, c.expected.end + kBoundsTolerance) << c.why << ", " << block;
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
        EXPECT_NEAR(static_cast<double>(events[1].at), 1.6 * 16000, 40.0 * kMs);  // its tail
        EXPECT_NEAR(static_cast<double>(events[2].at), 2.3 * 16000, 40.0 * kMs);
      }
    }
  }
}

}  // namespace
