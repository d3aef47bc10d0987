/*
 * Turns the library's device id, which holds a different member for each back-end, into text. The
 * chosen back-end's member is copied out as bounded text, as UTF-16 converted to UTF-8, as
 * lowercase hex bytes or as a decimal number. Back-ends with nothing of their own fall back to the
 * null back-end's number.
 */
#include "capture/device_id.h"

#include <cstdio>
#include <cstring>

// Encodes one code point in one to four bytes; for example, 0xE9 becomes 0xC3 0xA9.
static void AppendUtf8(std::string& out, unsigned long codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

std::string Utf16ToUtf8(const ma_uint16* text, size_t count) {
  std::string out;
  for (size_t i = 0; i < count && text[i] != 0; ++i) {
    const unsigned long unit = text[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    // A high surrogate in the last unit has no partner and becomes U+FFFD.
    if (high && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // For example, 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (high || low) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

// A name kept in a fixed array, which need not hold a terminating 0 when it is full.
static std::string BoundedText(const char* text, size_t size) {
  // Without a 0 inside `size`, all `size` bytes are the name.
  const void* end = std::memchr(text, 0, size);
  return std::string(text, end ? static_cast<const char*>(end) - text : size);
}

static std::string Decimal(long long value) {
  char text[24];
  // 24 chars hold any long long with its sign and terminating 0.
  std::snprintf(text, sizeof text, "%lld", value);
  return text;
}

std::string DeviceIdText(ma_backend backend, const ma_device_id& id) {
  switch (backend) {
    case ma_backend_wasapi: {
      // wchar_t is 16 bits wide wherever WASAPI exists.
      ma_uint16 units[sizeof id.wasapi / sizeof id.wasapi[0]];
      // Each unit is copied whole; the conversion stops at the first 0.
      for (size_t i = 0; i < sizeof units / sizeof units[0]; ++i) {
        units[i] = static_cast<ma_uint16>(id.wasapi[i]);
      }
      return Utf16ToUtf8(units, sizeof units / sizeof units[0]);
    }
    case ma_backend_dsound: {
      std::string out;
      for (ma_uint8 byte : id.dsound) {
        char two[3];
        // Two lowercase digits per byte, so the text is twice the array's length.
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned>(byte));
        out += two;
      }
      return out;
    }
    case ma_backend_winmm:
      return Decimal(id.winmm);
    case ma_backend_alsa:
      return BoundedText(id.alsa, sizeof id.alsa);
    case ma_backend_pulseaudio:
      return BoundedText(id.pulse, sizeof id.pulse);
    case ma_backend_jack:
      return Decimal(id.jack);
    case ma_backend_coreaudio:
      return BoundedText(id.coreaudio, sizeof id.coreaudio);
    case ma_backend_sndio:
      return BoundedText(id.sndio, sizeof id.sndio);
    case ma_backend_audio4:
      return BoundedText(id.audio4, sizeof id.audio4);
    case ma_backend_oss:
      return BoundedText(id.oss, sizeof id.oss);
    case ma_backend_aaudio:
      return Decimal(id.aaudio);
    case ma_backend_opensl:
      return Decimal(id.opensl);
    case ma_backend_webaudio:
      return BoundedText(id.webaudio, sizeof id.webaudio);
    case ma_backend_custom:
    // Custom, null and any value not listed end in the decimal fallback below.
    case ma_backend_null:
      break;
  }
  return Decimal(id.nullbackend);
}
