/*
 * Builds the fontconfig pattern that the X11 overlay matches its faces with: a family, a pixel
 * size, a weight and, optionally, characters the face must cover.
 */
#include "overlay/font_pattern_x11.h"

const char kLabelFontFamily[] = "DejaVu Sans Condensed";
const char kGlyphFontFamily[] = "DejaVu Sans";

FcPattern* OverlayFontPattern(const char* family, double pixelSize, int weight,
                              const FcChar32* chars, int count) {
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) {
    return nullptr;
  }
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelSize);
  FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  // With count 0 or below, no charset is added and chars is never read.
  if (count > 0) {
    // Fontconfig weighs the characters above the family.
    FcCharSet* charset = FcCharSetCreate();
    for (int i = 0; i < count; ++i) {
      FcCharSetAddChar(charset, chars[i]);
    }
    FcPatternAddCharSet(pattern, FC_CHARSET, charset);
    FcCharSetDestroy(charset);
  }
  return pattern;
}
