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

}  // namespace

const ShapedLine& LayOutText(TextLayouts* layouts, XftFont* font, const std::string& text,
                             int32_t width) {
  for (const TextLayout& entry : layouts->entries) {
    if (entry.font == font && entry.width == width && entry.text == text) {
      return entry.line;
    }
  }
  const LockedFont locked = LockFont(font);
  // The fitting shapes the whole text first: a text that fits is not shaped again.
  ShapedLine whole;
  bool wholeShaped = false;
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
  UnlockFont(locked);
  return layouts->entries.back().line;
}

int32_t WidestDefaultLabel(XftFont* font) {
  const LockedFont locked = LockFont(font);
  int32_t widest = 0;
  for (const std::string& text : DefaultLabelTexts()) {
    widest = std::max(widest, Shape(locked, text).advance);
  }
  UnlockFont(locked);
  return widest;
}
