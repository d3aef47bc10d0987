/*
 * Encodes each 3-byte group as four 6-bit characters; a one-byte tail gives two characters and
 * "==", a two-byte tail three and "=".
 */
#include "text/base64_text.h"

#include <cstdint>

static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void AppendBase64(std::string& out, const void* bytes, size_t size) {
  const unsigned char* in = static_cast<const unsigned char*>(bytes);
  // Reserves 4 characters per started group, so 4 bytes need (4 + 2) / 3 x 4 = 8.
  out.reserve(out.size() + (size + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t group = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += kAlphabet[(group >> 6) & 63];
    out += kAlphabet[group & 63];
  }
  if (i == size) {
    return;
  }
  const bool two = size - i == 2;
  const uint32_t group = (uint32_t(in[i]) << 16) | (two ? uint32_t(in[i + 1]) << 8 : 0);
  out += kAlphabet[(group >> 18) & 63];
  out += kAlphabet[(group >> 12) & 63];
  out += two ? kAlphabet[(group >> 6) & 63] : '=';
  out += '=';
}
