// The X11 overlay's text layout against HarfBuzz's own shaping of the same runs, with the faces
// the overlay asks fontconfig for, and the default texts' widths against their labels.
#include "overlay/text_shaping_x11.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <hb-ft.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "overlay/font_pattern_x11.h"
#include "overlay/label_text.h"
#include "overlay/overlay_layout.h"

namespace {

// A face as fontconfig gives it for the family, sized as Xft sizes it, and HarfBuzz's font
// of it.
class SizedFace {
 public:
  SizedFace(const char* family, int32_t pixelSize) {
    FcPattern* pattern = OverlayFontPattern(family, pixelSize, kLabelFontWeight, nullptr, 0);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* file = nullptr;
    int index = 0;
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      file_ = reinterpret_cast<const char*>(file);
    }
    if (!file_.empty() && FT_Init_FreeType(&library_) == 0 &&
        FT_New_Face(library_, file_.c_str(), index, &face_) == 0) {
      FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixelSize));
      font_ = hb_ft_font_create_referenced(face_);
    }
    if (match != nullptr) {
      FcPatternDestroy(match);
    }
  }
  ~SizedFace() {
    hb_font_destroy(font_);
    if (face_ != nullptr) {
      FT_Done_Face(face_);
    }
    if (library_ != nullptr) {
      FT_Done_FreeType(library_);
    }
  }
  SizedFace(const SizedFace&) = delete;
  SizedFace& operator=(const SizedFace&) = delete;

  hb_font_t* font() const {
    return font_;
  }
  const std::string& file() const {
    return file_;
  }

 private:
  std::string file_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  hb_font_t* font_ = nullptr;
};

// One run as HarfBuzz shapes it alone, in a direction given by hand.
struct ShapingRun {
  const char* text;
  hb_direction_t direction;
};

// The glyphs and their left edges (in 1/64 pixel) of the runs shaped one after another.
struct Reference {
  std::vector<uint32_t> glyphs;
  std::vector<hb_position_t> x;
};

Reference ShapeByHand(hb_font_t* font, const std::vector<ShapingRun>& runs) {
  Reference ref;
  hb_position_t pen = 0;
  for (const ShapingRun& run : runs) {
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, run.text, -1, 0, -1);
    hb_buffer_set_direction(buffer, run.direction);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned int count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    for (unsigned int i = 0; i < count; ++i) {
      ref.glyphs.push_back(infos[i].codepoint);
      ref.x.push_back(pen + positions[i].x_offset);
      pen += positions[i].x_advance;
    }
    hb_buffer_destroy(buffer);
  }
  return ref;
}

TEST(ShapeTextLine, GlyphsInTheOrderAndPlacesHarfBuzzGivesTheirRuns) {
  const SizedFace face(kLabelFontFamily, 15);
  ASSERT_NE(face.font(), nullptr) << "no face for " << kLabelFontFamily;
  const hb_direction_t ltr = HB_DIRECTION_LTR;
  const hb_direction_t rtl = HB_DIRECTION_RTL;
  const struct {
    const char* why;
    const char* text;
    std::vector<ShapingRun> runs;  // left to right on the screen
  } cases[] = {
      {"Latin left to right", "Recording", {{"Recording", ltr}}},
      {"a Hebrew word reads from the right",
       "\u05e9\u05dc\u05d5\u05dd",
       {{"\u05e9\u05dc\u05d5\u05dd", rtl}}},
      {"two Hebrew words and the space between them, all from the right",
       "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd",
       {{"\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd", rtl}}},
      {"Arabic letters from the right, joined",
       "\u0645\u0631\u062d\u0628\u0627",
       {{"\u0645\u0631\u062d\u0628\u0627", rtl}}},
      {"Hebrew inside Latin: the Latin keeps its sides",
       "abc \u05e9\u05dc\u05d5\u05dd def",
       {{"abc ", ltr}, {"\u05e9\u05dc\u05d5\u05dd", rtl}, {" def", ltr}}},
      {"digits after Arabic letters stand left of them, read left to right",
       "\u0639\u062f\u062f 123",
       {{"123", ltr}, {"\u0639\u062f\u062f ", rtl}}},
      {"Latin then Arabic in one line: two scripts, each shaped as its own",
       "Orlenda \u0645\u0631\u062d\u0628\u0627",
       {{"Orlenda ", ltr}, {"\u0645\u0631\u062d\u0628\u0627", rtl}}},
  };
  for (const auto& c : cases) {
    const ShapedLine line = ShapeTextLine(face.font(), c.text);
    const Reference ref = ShapeByHand(face.font(), c.runs);
    std::vector<uint32_t> glyphs;
    for (const ShapedGlyph& g : line.glyphs) {
      glyphs.push_back(g.glyph);
    }
    EXPECT_EQ(glyphs, ref.glyphs) << c.why;
    for (size_t i = 0; i < line.glyphs.size() && i < ref.x.size(); ++i) {
      EXPECT_NEAR(line.glyphs[i].x * 64, ref.x[i], 64) << c.why << ", glyph " << i;
    }
  }
}

// The joined forms are other glyphs than the letters alone: the reference above would not
// tell a layout that shapes Arabic without joining from one that joins.
TEST(ShapeTextLine, ArabicLettersTakeTheirJoinedForms) {
  const SizedFace face(kLabelFontFamily, 15);
  ASSERT_NE(face.font(), nullptr);
  const ShapedLine word = ShapeTextLine(face.font(), "\u0628\u0628\u0628");  // three beh
  const ShapedLine alone = ShapeTextLine(face.font(), "\u0628");
  ASSERT_EQ(word.glyphs.size(), 3u);
  ASSERT_EQ(alone.glyphs.size(), 1u);
  for (const ShapedGlyph& g : word.glyphs) {
    EXPECT_NE(g.glyph, alone.glyphs[0].glyph) << "an isolated beh inside the word";
  }
}

// Every default text whole in its label at the font size the overlay picks, for the face it
// asks for and for the regular cut, which is too wide at the Windows build's 15 pixels.
TEST(FitLabelFontHeight, DefaultTextsFitTheirLabelsWithTheRealFaces) {
  const OverlayRect label = ComputeLabelRects(kBaseDpi).first;
  const int32_t width = label.right - label.left;
  const struct {
    const char* why;
    const char* family;
    int32_t height;  // the size expected, 0 for any that fits
  } cases[] = {
      {"the labels' face fits at the Windows build's size", kLabelFontFamily, 15},
      {"the regular cut fits at a smaller size", kGlyphFontFamily, 0},
  };
  for (const auto& c : cases) {
    const int32_t height = FitLabelFontHeight(15, width, [&](int32_t h) {
      const SizedFace face(c.family, h);
      int32_t widest = 0;
      for (const std::string& text : DefaultLabelTexts()) {
        const int32_t advance = face.font() ? ShapeTextLine(face.font(), text).advance : 1000;
        widest = advance > widest ? advance : widest;
      }
      return widest;
    });
    if (c.height != 0) {
      EXPECT_EQ(height, c.height) << c.why;
    }
    const SizedFace face(c.family, height);
    ASSERT_NE(face.font(), nullptr) << c.why;
    for (const std::string& text : DefaultLabelTexts()) {
      EXPECT_LE(ShapeTextLine(face.font(), text).advance, width)
          << c.why << ": \"" << text << "\" in " << face.file() << " at " << height << " px";
    }
  }
}

}  // namespace
