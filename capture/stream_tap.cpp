/*
 * Buffers captured samples under the tap's mutex so another thread can take them in batches. A
 * nonzero boundFrames drops the oldest samples beyond it, advancing firstFrame and counting them
 * in dropped. TakeTappedFrames swaps out the whole buffer and moves firstFrame past it, so
 * positions stay continuous.
 */
#include "capture/stream_tap.h"

void ResetStreamTap(StreamTap& tap, uint64_t boundFrames) {
  std::lock_guard<std::mutex> lock(tap.mutex);
  tap.samples.clear();
  tap.firstFrame = 0;
  tap.dropped = 0;
  tap.boundFrames = boundFrames;
}

void TapStreamFrames(StreamTap* tap, const int16_t* samples, uint32_t count) {
  if (tap == nullptr || count == 0) {
    return;
  }
  std::lock_guard<std::mutex> lock(tap->mutex);
  tap->samples.insert(tap->samples.end(), samples, samples + count);
  // With a bound of 100 and 130 samples held, the oldest 30 go.
  if (tap->boundFrames != 0 && tap->samples.size() > tap->boundFrames) {
    const uint64_t excess = tap->samples.size() - tap->boundFrames;
    tap->samples.erase(tap->samples.begin(), tap->samples.begin() + static_cast<long>(excess));
    tap->firstFrame += excess;
    tap->dropped += excess;
  }
}

bool TappedAtLeast(StreamTap& tap, uint32_t frames) {
  if (frames == 0) {
    return true;
  }
  std::lock_guard<std::mutex> lock(tap.mutex);
  return tap.samples.size() >= frames;
}

void TakeTappedFrames(StreamTap& tap, TappedFrames& out) {
  out.samples.clear();
  std::lock_guard<std::mutex> lock(tap.mutex);
  out.firstFrame = tap.firstFrame;
  out.dropped = tap.dropped;
  out.samples.swap(tap.samples);
  tap.firstFrame += out.samples.size();
}
