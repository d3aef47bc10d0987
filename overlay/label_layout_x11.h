#pragma once

#include <X11/Xft/Xft.h>

#include <cstdint>
#include <string>
#include <vector>

#include "overlay/text_shaping_x11.h"

// A text as laid out for a font and a width once: cut to fit (see FitLabelText) and shaped.
struct TextLayout {
  XftFont* font;
  int32_t width;  // 0: drawn whole, never cut
  std::string text;
  ShapedLine line;
};

// A font's shaper, made at its first layout and kept with its face locked: HarfBuzz keeps the
// tables it has read and its shaping plans with the face, so a later text is shaped without
// reading them again.
struct FontShaper {
  XftFont* font;
  hb_font_t* shaper;  // nullptr: the font has no face to shape with
};

// The layouts made so far, one per text, font and width. A paint finds its texts here, so a
// text is measured when it first shows, not at every repaint.
struct TextLayouts {
  std::vector<TextLayout> entries;
  std::vector<FontShaper> shapers;
};

// The line for `text` in `font`, cut with an ellipsis to `width` pixels when that is above 0;
// laid out at its first use and kept in `layouts`. Valid until the next call.
const ShapedLine& LayOutText(TextLayouts* layouts, XftFont* font, const std::string& text,
                             int32_t width);

// Releases the shapers and forgets the layouts; before the fonts are closed.
void ReleaseTextLayouts(TextLayouts* layouts);

// Releases the shaper of `font` and forgets its layouts; before the font is closed.
void ForgetFontLayouts(TextLayouts* layouts, XftFont* font);

// The advance of the widest default label text in `font`, as it is laid out.
int32_t WidestDefaultLabel(TextLayouts* layouts, XftFont* font);
