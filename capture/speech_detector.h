#pragma once

#include <cstdint>

// Where speech is in a stream of 16 kHz samples, in a room that may be noisy.
//
// Only the speech band counts: the samples pass a filter of 300 Hz to 4 kHz (two high-pass
// and one low-pass biquad), which leaves out the rumble of traffic, an air conditioner and
// mains hum. Its energy over 10 ms frames (smoothed over three) is judged against the room's
// noise floor: the quietest 100 ms (their mean) of the last 3 s. A frame 9 dB above the floor
// is loud; loud frames joined through gaps shorter than the hangover are a stretch. A stretch
// is speech once it has held a syllable (80 ms of loud frames within 10 dB of their peak: a
// click or a knock dies away sooner) and has then fallen back near the floor for 30 ms (as
// speech does between words; a fan or a noise switched on does not). A sound that has not fallen
// back for 1.5 s is the room's new noise: the floor takes its level at once, and a stretch that is
// not yet speech is judged again from where the sound rose. A start is traced back through the loud
// frames before it, up to 3 s; speech ends 100 ms after its last loud frame. A television talking
// is speech to it. Positions count samples from the first one fed. Bounded work per sample, no
// allocation.

constexpr uint32_t kSpeechFrameSamples = 160;  // 10 ms
constexpr int kNoiseFloorSlots = 30;           // 100 ms each: the floor looks back 3 s
constexpr int kRecentFrames = 300;             // 3 s of frame energies, to trace starts back
constexpr int kSpeechEventSlots = 64;          // a stretch takes at least 0.39 s: 25 s of them

// A stretch's start or end, as the detector decides it: a sample position and which.
struct SpeechEvent {
  int64_t at;
  bool end;
};

// One biquad section, transposed direct form II.
struct SpeechBiquad {
  double b0, b1, b2, a1, a2;
  double s1, s2;
};

struct SpeechDetector {
  uint64_t fed;          // samples fed so far
  SpeechBiquad band[3];  // the speech band: two high-pass sections, one low-pass
  double frameEnergy;    // sum of squares of the band in the frame being filled
  uint32_t frameFilled;  // its samples so far
  double lastPowers[3];  // the latest frames' mean squares, for the smoothed energy
  uint64_t frames;       // frames judged so far
  double slotQuietest[kNoiseFloorSlots];  // each finished slot's mean energy, in dB
  int slotsFilled;                        // finished slots, up to kNoiseFloorSlots
  int slotNext;                           // where the next finished slot goes
  double slotPower;                       // the sum of the mean squares in the slot being filled
  uint32_t slotFrames;                    // frames in it so far
  bool inStretch;                 // loud frames began and the hangover has not run out since
  bool inSpeech;                  // that stretch is speech
  bool held;                      // it has held a syllable
  bool fell;                      // it has fallen back near the floor
  uint64_t stretchSince;          // frame where it began
  uint64_t risenSince;            // frame since which no frame has fallen near the floor
  double risenQuietest;           // the quietest slot since then, in dB; 0 before one
  int64_t loudEnd;                // where its latest loud frame ended
  int quietFrames;                // frames since its latest loud one
  int stretchNear;                // frames in a row near the floor within it
  int risenNear;                  // frames in a row near the floor, for the room's noise
  int heldFrames;                 // loud frames in a row within 10 dB of the run's peak
  double runPeak;                 // that run's loudest frame, in dB
  float recentDb[kRecentFrames];  // the latest frames' energies, a ring indexed by frame number
  int64_t firstStart;             // where speech first began; -1 before any
  int64_t lastEnd;                // where the latest loud frame of speech ended; -1 before any
  // Each stretch's start (the first one's is firstStart) once it is speech, and its end
  // (lastEnd) once its hangover ran out, in order: a ring indexed by the event's number.
  SpeechEvent events[kSpeechEventSlots];
  uint64_t eventCount;
};

void ResetSpeechDetector(SpeechDetector& detector);

// Feeds the next `count` samples.
void FeedSpeechDetector(SpeechDetector& detector, const int16_t* samples, uint32_t count);

// Where the detector's verdict is final: the end of the last frame judged, or, while a
// stretch that is not yet known to be speech is sounding or has held a syllable, where it
// began. Silence is only counted up to here.
uint64_t SpeechSettledEnd(const SpeechDetector& detector);

// A frame's energy in dB of full scale (a full-scale square wave is 0 dB); -100 for silence.
double FrameEnergyDb(double sumOfSquares, uint32_t count);
