#include "overlay/label_text.h"

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
const char kEllipsis[] = "\xE2\x80\xA6";     // U+2026

// The length of the valid UTF-8 sequence at text[at], or 0 when none starts there: no
// overlong form, no surrogate, nothing past U+10FFFF.
size_t Utf8SequenceLength(const std::string& text, size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t length = 0;
  uint32_t lowest = 0;
  uint32_t code = 0;
  if (lead < 0x80) {
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, lowest = 0x80, code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, lowest = 0x800, code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, lowest = 0x10000, code = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) {
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) {
      return 0;
    }
    code = code << 6 | (next & 0x3F);
  }
  if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return 0;
  }
  return length;
}

}  // namespace

std::string CleanLabelText(const std::string& text) {
  std::string clean;
  size_t at = 0;
  while (at < text.size()) {
    const size_t length = Utf8SequenceLength(text, at);
    if (length == 0) {
      clean += kReplacement;
      ++at;
      continue;
    }
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const bool c1Control =
        length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
    if (lead < 0x20 || lead == 0x7F || c1Control) {
      clean += ' ';
    } else {
      clean.append(text, at, length);
    }
    at += length;
  }
  return clean;
}

std::string FitLabelText(const std::string& text, int32_t width,
                         const std::function<int32_t(const std::string&)>& measure) {
  if (measure(text) <= width) {
    return text;
  }
  // Code point boundaries, each the end of a prefix worth trying.
  std::string best = kEllipsis;
  size_t end = 0;
  while (end < text.size()) {
    size_t next = end + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) {
      ++next;
    }
    std::string prefix = text.substr(0, next);
    const size_t kept = prefix.find_last_not_of(' ');
    prefix.resize(kept == std::string::npos ? 0 : kept + 1);
    const std::string candidate = prefix + kEllipsis;
    if (measure(candidate) > width) {
      break;  // advances only grow with more text
    }
    best = candidate;
    end = next;
  }
  return best;
}
