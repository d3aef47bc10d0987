#pragma once

#include <hb.h>

#include <cstdint>
#include <string>
#include <vector>

// One glyph of a laid-out line: the font's glyph index and where its origin lies, in whole
// pixels from the line's origin on its baseline (y grows downwards).
struct ShapedGlyph {
  uint32_t glyph;
  int32_t x;
  int32_t y;
};

// A line of text as it is drawn: its glyphs from left to right, and its advance in pixels.
struct ShapedLine {
  std::vector<ShapedGlyph> glyphs;
  int32_t advance = 0;
};

// Lays out one line of UTF-8 text (valid, see CleanLabelText) with `font`, whose scale must be
// 64 units per pixel, as hb-ft makes it from a sized FreeType face. FriBidi resolves the
// levels of a left-to-right paragraph (as DrawTextW reads a text without DT_RTLREADING) and
// the order of the runs; HarfBuzz shapes each run of one level and script, so right-to-left
// letters read from the right and Arabic letters join.
ShapedLine ShapeTextLine(hb_font_t* font, const std::string& text);
