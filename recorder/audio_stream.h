#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <miniaudio.h>

#include "capture/stream_tap.h"
#include "capture/take_format.h"

// --stream: the take's audio to the parent as AUDIO lines, from what the writer put into the
// file (the tap), sent by the writer's thread as soon as a line's worth is there, and by the
// main thread for the rest before PAUSED and TAKE. At 24 kHz the audio library's resampler
// converts it.
struct AudioStream {
  std::mutex sending;  // the writer's thread and the main thread both send
  bool on = false;
  bool open = false;  // READY is out: lines may follow
  uint32_t rate = kTakeRate;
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

// The shortest AUDIO line while the take goes on, in frames at 16 kHz: 20 ms, a device block
// natively (two under Wine), so that a sample waits for its line no longer than that.
constexpr uint32_t kStreamLineFrames = 320;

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

// After READY: the lines may come from here on.
void OpenAudioLines(AudioStream& stream);

// Sends what reached the file since the last line as one AUDIO line, once it holds at least
// `minFrames` frames (at 16 kHz); nothing when nothing did.
void SendStreamedAudio(AudioStream& stream, uint32_t minFrames = 0);

// The AUDIO frames the parent will not get: dropped by the tap or the output writer. Seals
// the take's AUDIO lines still waiting (the TAKE line goes next).
uint64_t EndAudioStream(AudioStream& stream);
