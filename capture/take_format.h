#pragma once

#include <cstdint>

// The take's rate, frames per second, in every format and at every step from the device on.
constexpr uint32_t kTakeRate = 16000;

// The formats a take's file may have; every one is 16 kHz mono.
enum class TakeFormat {
  Wav,   // 16-bit PCM
  Flac,  // lossless, 16-bit
  Opus,  // Ogg Opus at a chosen bit rate
};

// The Opus bit rates a parent may ask for, in kbit/s.
constexpr uint32_t kLeastOpusKbps = 6;
constexpr uint32_t kMostOpusKbps = 256;
constexpr uint32_t kDefaultOpusKbps = 24;

struct TakeFormatChoice {
  TakeFormat format;
  uint32_t opusKbps;
};
