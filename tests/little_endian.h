#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A WAV header's little-endian fields, read back from a file's bytes.
inline uint32_t ReadU32(const std::vector<unsigned char>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
inline uint16_t ReadU16(const std::vector<unsigned char>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
