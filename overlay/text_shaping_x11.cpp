#include "overlay/text_shaping_x11.h"

#include <fribidi.h>

#include <cmath>
#include <cstddef>

namespace {

// A stretch of characters of one embedding level and one script, shaped as one piece.
struct TextRun {
  FriBidiStrIndex start;
  FriBidiStrIndex length;
  FriBidiLevel level;
  hb_script_t script;
};

bool IsRealScript(hb_script_t script) {
  return script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED && script != HB_SCRIPT_UNKNOWN;
}

// The runs in logical order. Characters of no script of their own (spaces, digits, marks)
// stay with the run they are in.
std::vector<TextRun> SplitRuns(const std::vector<FriBidiChar>& chars,
                               const std::vector<FriBidiLevel>& levels) {
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  std::vector<TextRun> runs;
  for (FriBidiStrIndex i = 0; i < static_cast<FriBidiStrIndex>(chars.size()); ++i) {
    const hb_script_t script = hb_unicode_script(unicode, chars[i]);
    const bool real = IsRealScript(script);
    if (!runs.empty() && runs.back().level == levels[i] &&
        (!real || !IsRealScript(runs.back().script) || runs.back().script == script)) {
      ++runs.back().length;
      if (real) {
        runs.back().script = script;
      }
      continue;
    }
    runs.push_back(TextRun{i, 1, levels[i], script});
  }
  return runs;
}

// The runs in the order FriBidi shows their characters, left to right.
std::vector<const TextRun*> VisualOrder(const std::vector<TextRun>& runs,
                                        const std::vector<FriBidiStrIndex>& visualToLogical) {
  std::vector<size_t> runOf(visualToLogical.size());
  for (size_t r = 0; r < runs.size(); ++r) {
    for (FriBidiStrIndex i = 0; i < runs[r].length; ++i) {
      runOf[static_cast<size_t>(runs[r].start + i)] = r;
    }
  }
  std::vector<const TextRun*> order;
  for (const FriBidiStrIndex logical : visualToLogical) {
    const TextRun* run = &runs[runOf[static_cast<size_t>(logical)]];
    if (order.empty() || order.back() != run) {
      order.push_back(run);
    }
  }
  return order;
}

int32_t ToPixels(hb_position_t units) {
  return static_cast<int32_t>(std::lround(units / 64.0));
}

}  // namespace

ShapedLine ShapeTextLine(hb_font_t* font, const std::string& text) {
  ShapedLine line;
  if (text.empty()) {
    return line;
  }
  std::vector<FriBidiChar> chars(text.size());
  const FriBidiStrIndex length = fribidi_charset_to_unicode(
      FRIBIDI_CHAR_SET_UTF8, text.data(), static_cast<FriBidiStrIndex>(text.size()), chars.data());
  chars.resize(static_cast<size_t>(length));
  std::vector<FriBidiCharType> types(chars.size());
  std::vector<FriBidiBracketType> brackets(chars.size());
  std::vector<FriBidiLevel> levels(chars.size());
  std::vector<FriBidiStrIndex> visualToLogical(chars.size());
  fribidi_get_bidi_types(chars.data(), length, types.data());
  fribidi_get_bracket_types(chars.data(), length, types.data(), brackets.data());
  FriBidiParType base = FRIBIDI_PAR_LTR;
  for (FriBidiStrIndex i = 0; i < length; ++i) {
    visualToLogical[static_cast<size_t>(i)] = i;
  }
  const bool resolved = fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length,
                                                            &base, levels.data()) != 0 &&
                        fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT, types.data(), length, 0, base,
                                             levels.data(), nullptr, visualToLogical.data()) != 0;
  if (!resolved) {
    // Out of memory in FriBidi: the text as one left-to-right run rather than nothing.
    for (FriBidiStrIndex i = 0; i < length; ++i) {
      levels[static_cast<size_t>(i)] = 0;
      visualToLogical[static_cast<size_t>(i)] = i;
    }
  }
  const std::vector<TextRun> runs = SplitRuns(chars, levels);

  hb_buffer_t* buffer = hb_buffer_create();
  hb_position_t pen = 0;
  for (const TextRun* run : VisualOrder(runs, visualToLogical)) {
    hb_buffer_clear_contents(buffer);
    // The whole text as context, so that letters join across the runs' ends as they should.
    hb_buffer_add_utf32(buffer, chars.data(), length, static_cast<unsigned int>(run->start),
                        run->length);
    hb_buffer_set_direction(buffer, (run->level & 1) != 0 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, run->script);
    hb_buffer_guess_segment_properties(buffer);  // the language; the rest is set
    hb_shape(font, buffer, nullptr, 0);
    unsigned int count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    // Right-to-left runs come out of HarfBuzz in visual order already.
    for (unsigned int g = 0; g < count; ++g) {
      line.glyphs.push_back(ShapedGlyph{infos[g].codepoint, ToPixels(pen + positions[g].x_offset),
                                        -ToPixels(positions[g].y_offset)});
      pen += positions[g].x_advance;
    }
  }
  hb_buffer_destroy(buffer);
  line.advance = ToPixels(pen);
  return line;
}
