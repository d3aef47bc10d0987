// The speech detector's own cost: feeds it minutes of generated audio (a voice-like sound in
// bursts over noise, in blocks of 400 samples as the audio thread does) and prints the CPU
// time it took per minute of audio and the size of its record, the only memory it uses.
//
//   speech-detector-bench [MINUTES]   (default 10)
//
// One line: "speech detector: S s CPU per minute of audio, B bytes". bench/cost_bench.py
// builds and runs it beside the capture floor.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "capture/speech_detector.h"

namespace {

// One minute of 16 kHz audio: a quiet hiss, with a 150 Hz buzz and its harmonics that swells
// like syllables for 0.3 s in every 0.5 s, so that the detector finds speech in it.
std::vector<int16_t> Minute() {
  std::vector<int16_t> out(60 * 16000);
  uint32_t state = 1;
  for (size_t i = 0; i < out.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    const double noise = ((state >> 8) / 8388608.0 - 1.0) * 30.0;
    const double t = static_cast<double>(i) / 16000.0;
    const double phase = std::fmod(t, 0.5);
    double voice = 0.0;
    if (phase < 0.3) {
      const double swell = std::sin(3.14159265358979 * phase / 0.3);
      for (int h = 1; h <= 12; ++h) {
        voice += std::sin(2.0 * 3.14159265358979 * 150.0 * h * t) / h;
      }
      voice *= 4000.0 * swell;
    }
    out[i] = static_cast<int16_t>(std::lround(noise + voice));
  }
  return out;
}

double CpuSeconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

}  // namespace

int main(int argc, char** argv) {
  const int minutes = argc > 1 ? std::atoi(argv[1]) : 10;
  if (minutes <= 0) {
    std::fprintf(stderr, "usage: speech-detector-bench [MINUTES]\n");
    return 2;
  }
  const std::vector<int16_t> minute = Minute();
  SpeechDetector detector;
  ResetSpeechDetector(detector);
  const double started = CpuSeconds();
  for (int m = 0; m < minutes; ++m) {
    for (size_t at = 0; at < minute.size(); at += 400) {
      FeedSpeechDetector(detector, minute.data() + at, 400);
    }
  }
  const double cpu = CpuSeconds() - started;
  if (detector.eventCount == 0) {
    std::fprintf(stderr, "speech-detector-bench: no speech found in the generated audio\n");
    return 1;
  }
  std::printf("speech detector: %.4f s CPU per minute of audio, %u bytes\n", cpu / minutes,
              static_cast<unsigned>(sizeof detector));
  return 0;
}
