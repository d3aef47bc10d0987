/*
 * Finds a block's loudest sample and scales it to thousandths of full scale.
 */
#include "capture/peak_level.h"

int32_t ComputePeakLevel(const int16_t* samples, uint32_t frameCount) {
  int32_t peak = 0;
  for (uint32_t i = 0; i < frameCount; ++i) {
    const int32_t sample = samples[i];
    const int32_t magnitude = sample < 0 ? -sample : sample;
    if (magnitude > peak) {
      peak = magnitude;
    }
  }
  // Only -32768 reaches 32768; capping keeps the result at 1000.
  if (peak > 32767) {
    peak = 32767;
  }
  return peak * 1000 / 32767;
}
