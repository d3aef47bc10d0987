/*
 * Cuts label texts to a width and shapes them with HarfBuzz over the FreeType face that Xft holds,
 * caching both. Each XftFont gets one shaper, made on first use with its face locked, and each
 * (font, width, text) gets one ShapedLine. The locks last until ReleaseTextLayouts or
 * ForgetFontLayouts, which must run before a font is closed.
 */
#include "overlay/label_layout_x11.h"

#include <hb-ft.h>

#include <algorithm>
#include <utility>

#include "overlay/label_text.h"

namespace {

// HarfBuzz reads the face that Xft holds for the font, at the size Xft set on it, for as long
// as the font is locked.
struct LockedFont {
  XftFont* font;
  hb_font_t* shaper;
};

// A null face leaves shaper null, and UnlockFont then unlocks nothing, matching a lock that
// yielded no face.
LockedFont LockFont(XftFont* font) {
  FT_Face face = XftLockFace(font);
  return LockedFont{font, face != nullptr ? hb_ft_font_create_referenced(face) : nullptr};
}

void UnlockFont(const LockedFont& locked) {
  if (locked.shaper != nullptr) {
    hb_font_destroy(locked.shaper);
    XftUnlockFace(locked.font);
  }
}

ShapedLine Shape(const LockedFont& locked, const std::string& text) {
  return locked.shaper != nullptr ? ShapeTextLine(locked.shaper, text) : ShapedLine{};
}

// A faceless font is kept too, with a null shaper, so later calls do not lock it again; they get
// empty lines.
LockedFont KeptShaper(TextLayouts* layouts, XftFont* font) {
  for (const FontShaper& kept : layouts->shapers) {
    if (kept.font == font) {
      return LockedFont{kept.font, kept.shaper};
    }
  }
  const LockedFont locked = LockFont(font);
  layouts->shapers.push_back(FontShaper{locked.font, locked.shaper});
  return locked;
}

}  // namespace

const ShapedLine& LayOutText(TextLayouts* layouts, XftFont* font, const std::string& text,
                             int32_t width) {
  // This is a linear search, and since an entry is added only after a miss, each key appears at
  // most once.
  for (const TextLayout& entry : layouts->entries) {
    if (entry.font == font && entry.width == width && entry.text == text) {
      return entry.line;
    }
  }
  const LockedFont locked = KeptShaper(layouts, font);
  // The fitting shapes the whole text first: a text that fits is not shaped again.
  ShapedLine whole;
  bool wholeShaped = false;
  // If the whole text fits, FitLabelText measures only it, the lambda keeps that shaping, fitted
  // equals text, and nothing is shaped again. If the text is cut, whole holds the uncut shaping
  // and the fitted text is shaped below. With width 0, measure is never called and the text is
  // shaped below.
  const auto measure = [&](const std::string& s) {
    ShapedLine line = Shape(locked, s);
    const int32_t advance = line.advance;
    if (!wholeShaped && s == text) {
      whole = std::move(line);
      wholeShaped = true;
    }
    return advance;
  };
  const std::string fitted = width > 0 ? FitLabelText(text, width, measure) : text;
  if (!wholeShaped || fitted != text) {
    whole = Shape(locked, fitted);
  }
  layouts->entries.push_back(TextLayout{font, width, text, std::move(whole)});
  // The reference points into entries, and a later push_back may move it.
  return layouts->entries.back().line;
}

void ReleaseTextLayouts(TextLayouts* layouts) {
  for (const FontShaper& kept : layouts->shapers) {
    UnlockFont(LockedFont{kept.font, kept.shaper});
  }
  layouts->shapers.clear();
  layouts->entries.clear();
}

void ForgetFontLayouts(TextLayouts* layouts, XftFont* font) {
  for (auto kept = layouts->shapers.begin(); kept != layouts->shapers.end(); ++kept) {
    if (kept->font == font) {
      UnlockFont(LockedFont{kept->font, kept->shaper});
      layouts->shapers.erase(kept);
      break;
    }
  }
  auto& entries = layouts->entries;
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [font](const TextLayout& entry) { return entry.font == font; }),
                entries.end());
}

// Only the shaper is kept here; these lines are not cached as layouts.
int32_t WidestDefaultLabel(TextLayouts* layouts, XftFont* font) {
  const LockedFont locked = KeptShaper(layouts, font);
  int32_t widest = 0;
  for (const std::string& text : DefaultLabelTexts()) {
    widest = std::max(widest, Shape(locked, text).advance);
  }
  return widest;
}
