/*
 * Prepares the overlay's label texts. CleanLabelText turns any parent string into valid UTF-8
 * without controls, which FitLabelText and LatinOneText require. FitLabelText cuts a text to a
 * pixel width through a measuring callback, and FitLabelFontHeight picks a height at which no
 * default text needs cutting.
 */
#include "overlay/label_text.h"

#include "overlay/overlay_options.h"
#include "text/utf8_text.h"

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
const char kEllipsis[] = "\xE2\x80\xA6";     // U+2026

}  // namespace

std::string CleanLabelText(const std::string& text) {
  std::string clean;
  size_t at = 0;
  while (at < text.size()) {
    const size_t length = Utf8SequenceLength(text, at);
    // An invalid sequence costs one byte: the scan resumes at the next byte, so three bad bytes
    // give three replacement characters.
    if (length == 0) {
      clean += kReplacement;
      ++at;
      continue;
    }
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    // The C1 controls U+0080 to U+009F are encoded as C2 80 to C2 9F.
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
    // Continuation bytes have the form 10xxxxxx, so skipping them reaches the next code point's
    // lead byte.
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) {
      ++next;
    }
    std::string prefix = text.substr(0, next);
    const size_t kept = prefix.find_last_not_of(' ');
    // For example, the prefix "ab " becomes "ab" before the ellipsis is added; a prefix of only
    // spaces leaves the ellipsis alone.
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

std::vector<std::string> DefaultLabelTexts() {
  const OverlayOptions defaults;
  return {defaults.title, defaults.status, defaults.pausedStatus};
}

int32_t FitLabelFontHeight(int32_t nominal, int32_t width,
                           const std::function<int32_t(int32_t height)>& widest) {
  const int32_t smallest = nominal / 2;
  // For example, with nominal 20, heights 20 down to 11 are tried, and 10 is returned unchecked.
  for (int32_t height = nominal; height > smallest; --height) {
    if (widest(height) <= width) {
      return height;
    }
  }
  return smallest;
}

// On false, latin1 holds whatever was converted before the failing code point.
bool LatinOneText(const std::string& text, std::string* latin1) {
  latin1->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    unsigned int codePoint = byte;
    if (byte >= 0x80) {
      // Only U+0080 to U+00FF are in the set: two bytes led by 0xC2 or 0xC3.
      if ((byte != 0xC2 && byte != 0xC3) || i + 1 >= text.size()) {
        return false;
      }
      // For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
      codePoint = ((byte & 0x1Fu) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3Fu);
    }
    if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0)) {
      return false;
    }
    latin1->push_back(static_cast<char>(codePoint));
  }
  return true;
}
