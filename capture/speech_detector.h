#pragma once

#include <cstdint>

// Speech from the first sample sets the floor itself; it is found once the floor falls in a
// pause, and its start is then traced back through the frames before, judged by that floor.
// A sound that never falls (a steady tone from the first sample) is not found.
//
// Where speech is in a stream of 16 kHz samples: an energy detector over 10 ms frames whose
// threshold follows the noise floor (the quietest frames of the last 3 s), with a short onset
// that a click does not pass and a hangover that a dip inside a word does not end. Speech is
// judged by the floor from before it for its first 10 s, so a held sound stays speech to its
// end; only a steady sound held longer may become the floor.
// Positions count samples from the first one fed. Bounded work per sample, no allocation.

constexpr uint32_t kSpeechFrameSamples = 160;  // 10 ms
constexpr int kNoiseFloorSlots = 30;           // 100 ms each: the floor looks back 3 s
constexpr int kRecentFrames = 300;             // 3 s of frame energies, for the first onset
constexpr int kSpeechEventSlots = 64;          // a stretch takes at least 0.33 s: 21 s of them

// A stretch's start or end, as the detector decides it: a sample position and which.
struct SpeechEvent {
  int64_t at;
  bool end;
};

struct SpeechDetector {
  uint64_t fed;                           // samples fed so far
  double frameEnergy;                     // sum of squares of the frame being filled
  uint32_t frameFilled;                   // its samples so far
  double slotQuietest[kNoiseFloorSlots];  // each finished slot's quietest frame, in dB
  int slotsFilled;                        // finished slots, up to kNoiseFloorSlots
  int slotNext;                           // where the next finished slot goes
  double slotCurrent;                     // the quietest frame of the slot being filled
  uint32_t slotFrames;                    // frames in it so far
  int onsetFrames;                        // loud frames in a row while no speech is going on
  uint64_t onsetStart;                    // where that run began
  bool inSpeech;                          // an onset passed and the hangover has not run out
  uint64_t speechSince;                   // where the speech going on began
  double heldFloor;                       // the floor it began above, in dB
  int quietFrames;                        // frames since the last loud one, within speech
  float recentDb[kRecentFrames];  // the latest frames' energies, a ring indexed by frame number
  int64_t firstStart;             // where speech first began; -1 before any
  int64_t lastEnd;                // where the latest loud frame of speech ended; -1 before any
  // Each stretch's start (the first one's is firstStart) once its onset passed, and its end
  // (lastEnd) once its hangover ran out, in order: a ring indexed by the event's number.
  SpeechEvent events[kSpeechEventSlots];
  uint64_t eventCount;
};

void ResetSpeechDetector(SpeechDetector& detector);

// Feeds the next `count` samples.
void FeedSpeechDetector(SpeechDetector& detector, const int16_t* samples, uint32_t count);

// Where the detector's verdict is final: the end of the last frame judged, or, while loud
// frames have begun that are too few yet to tell speech from a click, where they began.
// Silence is only counted up to here.
uint64_t SpeechSettledEnd(const SpeechDetector& detector);

// A frame's energy in dB of full scale (a full-scale square wave is 0 dB); -100 for silence.
double FrameEnergyDb(double sumOfSquares, uint32_t count);
