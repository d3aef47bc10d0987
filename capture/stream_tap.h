#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

// The take's audio on its way to the parent: the writer's thread adds what it has just
// written into the file, the stream's sender takes it. Neither waits for the other for
// longer than a copy, nor ever for the parent. Bounded: should the sender be held up, the
// oldest frames make room and count as dropped.
struct StreamTap {
  std::mutex mutex;
  std::vector<int16_t> samples;  // reached the file since the sender last took them
  uint64_t firstFrame = 0;       // the take's frame of samples[0]
  uint64_t dropped = 0;          // frames made room for since the last take
  uint64_t boundFrames = 0;      // the most frames held; 0 for no bound
};

// Empties the tap for a take that starts at frame 0; it holds at most `boundFrames`.
void ResetStreamTap(StreamTap& tap, uint64_t boundFrames);

// The writer's side: `count` frames that reached the file. A null tap takes nothing.
void TapStreamFrames(StreamTap* tap, const int16_t* samples, uint32_t count);

// Whether the tap holds `frames` frames or more (0: always).
bool TappedAtLeast(StreamTap& tap, uint32_t frames);

// What the sender takes at once: the frames from `firstFrame` on.
struct TappedFrames {
  uint64_t firstFrame = 0;
  uint64_t dropped = 0;  // frames the tap made room for, in all, since the take began
  std::vector<int16_t> samples;
};

// Moves what the tap holds into `out` (whose samples it replaces).
void TakeTappedFrames(StreamTap& tap, TappedFrames& out);
