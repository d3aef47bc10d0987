#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <miniaudio.h>

#include "capture/stream_tap.h"

// --stream: the take's audio to the parent as AUDIO lines, at each tick, from what the
// writer put into the file (the tap). At 24 kHz the audio library's resampler converts it.
struct AudioStream {
  bool on = false;
  uint32_t rate = 16000;
  StreamTap tap;
  bool resampling = false;
  ma_resampler resampler;
  uint64_t seq = 0;
  uint64_t nextFrame = 0;   // at `rate`: the take's frame of the next AUDIO line
  uint64_t tapNext = 0;     // at 16 kHz: the next frame expected from the tap
  uint64_t tapDropped = 0;  // at `rate`: what the tap made room for
  TappedFrames tapped;
  std::vector<int16_t> converted;
};

// The most audio that waits for a parent that does not read: in the tap, and in the output
// writer's AUDIO lines.
constexpr uint32_t kStreamBoundSeconds = 10;

// The AUDIO line, its line feed included.
std::string FormatAudioLine(uint64_t seq, uint64_t frame, uint32_t rate, const int16_t* samples,
                            size_t count);

// Readies the stream for a take (nothing when `on` is false). False when the resampler could
// not be had; the take then streams nothing.
bool BeginAudioStream(AudioStream& stream, bool on, uint32_t rate);

// The tap to hand to the writer, or null when the take streams nothing.
StreamTap* AudioStreamTap(AudioStream& stream);

// Sends what reached the file since the last line as one AUDIO line; nothing when nothing did.
void SendStreamedAudio(AudioStream& stream);

// The AUDIO frames the parent will not get: dropped by the tap or the output writer. Seals
// the take's AUDIO lines still waiting (the TAKE line goes next).
uint64_t EndAudioStream(AudioStream& stream);
