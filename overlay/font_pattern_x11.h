#pragma once

#include <fontconfig/fontconfig.h>

// The faces the X11 overlay asks fontconfig for. The labels take the condensed cut of the
// family: its bold "Recording" is about 78 pixels wide at 15 pixels, where the regular cut's
// needs 86 and the label is 84 wide.
extern const char kLabelFontFamily[];
extern const char kGlyphFontFamily[];

// The label font's weight, as the Windows build asks for semibold.
constexpr int kLabelFontWeight = FC_WEIGHT_DEMIBOLD;

// A pattern for a face of the family at a pixel size (the character height, as the Windows
// build asks its fonts for) and weight, weighing the given characters above the family when
// `count` is above 0. The caller destroys it; null when fontconfig has no memory.
FcPattern* OverlayFontPattern(const char* family, double pixelSize, int weight,
                              const FcChar32* chars, int count);
