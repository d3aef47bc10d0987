#pragma once

// Generated and recorded 16 kHz signals for the tests of the take's account and the speech
// detector.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace fixtures {

typedef std::vector<int16_t> Samples;

inline int16_t Clamp(double value) {
  if (value >= 32767.0) {
    return 32767;
  }
  if (value <= -32768.0) {
    return -32768;
  }
  return static_cast<int16_t>(std::lround(value));
}

// `seconds` of a sine of `amplitude` (1.0 is full scale; more clips) at `hz`.
inline Samples Tone(double seconds, double amplitude, double hz = 1000.0) {
  Samples out(static_cast<size_t>(seconds * 16000));
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = Clamp(amplitude * 32767.0 * std::sin(2.0 * 3.14159265358979 * hz * i / 16000.0));
  }
  return out;
}

inline Samples Zeros(double seconds) {
  return Samples(static_cast<size_t>(seconds * 16000), 0);
}

// Adds white noise of peak `amplitude` (of full scale) to every sample, the same at every run.
inline Samples WithNoise(Samples samples, double amplitude) {
  uint32_t state = 12345;
  for (int16_t& s : samples) {
    state = state * 1664525u + 1013904223u;
    const double uniform = (state >> 8) / 8388608.0 - 1.0;  // -1 .. 1
    s = Clamp(s + uniform * amplitude * 32767.0);
  }
  return samples;
}

inline Samples Joined(std::initializer_list<Samples> parts) {
  Samples out;
  for (const Samples& part : parts) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

// tests/data/speech_pauses.wav (made by make_speech.sh): espeak-ng's voice, 1 s of silence,
// a phrase, a 0.6 s pause, a second phrase, 0.5 s of silence. Empty when it cannot be read.
inline Samples SpeechWithPauses() {
  Samples out;
  std::FILE* file = std::fopen(ORLENDA_TEST_DATA "/speech_pauses.wav", "rb");
  if (file == nullptr) {
    return out;
  }
  unsigned char header[44];
  if (std::fread(header, 1, sizeof header, file) == sizeof header) {
    int16_t sample;
    unsigned char bytes[2];
    while (std::fread(bytes, 1, 2, file) == 2) {
      sample = static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
      out.push_back(sample);
    }
  }
  std::fclose(file);
  return out;
}

// Where the sound of a clean recording first and last rises above `threshold`, in samples:
// the reference that a detector's bounds are judged against. {-1, -1} for none.
struct Bounds {
  int64_t start, end;
};

inline Bounds SoundBounds(const Samples& samples, int threshold) {
  Bounds bounds = {-1, -1};
  for (size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] >= threshold || samples[i] <= -threshold) {
      if (bounds.start < 0) {
        bounds.start = static_cast<int64_t>(i);
      }
      bounds.end = static_cast<int64_t>(i) + 1;
    }
  }
  return bounds;
}

}  // namespace fixtures
