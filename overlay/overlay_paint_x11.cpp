#include "overlay/overlay_paint_x11.h"

#include <string>

#include "overlay/label_text.h"
#include "overlay/overlay_state.h"
#include "overlay/text_placement_x11.h"
#include "overlay/waveform_x11.h"

namespace {

constexpr OverlayRect kFirstLabelRect = {14, 34, 98, 56};
constexpr OverlayRect kSecondLabelRect = {14, 58, 98, 84};
const char kCheckMark[] = "\u2713";
const char kMultiplicationSign[] = "\u00D7";

void FillRect(const OverlayCanvas& canvas, const OverlayRect& r, const XftColor& colour) {
  UseColour(canvas, colour);
  XFillRectangle(canvas.display, canvas.drawable, canvas.gc, r.left, r.top,
                 static_cast<unsigned int>(r.right - r.left),
                 static_cast<unsigned int>(r.bottom - r.top));
}

int32_t Advance(const OverlayCanvas& canvas, XftFont* font, const std::string& text) {
  XGlyphInfo extents;
  XftTextExtentsUtf8(canvas.display, font, reinterpret_cast<const FcChar8*>(text.data()),
                     static_cast<int>(text.size()), &extents);
  return extents.xOff;
}

// One line of UTF-8 text placed as DrawTextW places it, clipped to its rectangle; a label
// that is too wide ends in an ellipsis, as DT_END_ELLIPSIS cuts it.
void DrawTextLine(const OverlayCanvas& canvas, void* font, const XftColor& colour,
                  const std::string& whole, const OverlayRect& rect, bool centred) {
  XftFont* xftFont = static_cast<XftFont*>(font);
  if (xftFont == nullptr) {
    return;
  }
  const std::string text =
      centred ? whole : FitLabelText(whole, rect.right - rect.left, [&](const std::string& s) {
        return Advance(canvas, xftFont, s);
      });
  const FcChar8* bytes = reinterpret_cast<const FcChar8*>(text.data());
  const int length = static_cast<int>(text.size());
  XGlyphInfo extents;
  XftTextExtentsUtf8(canvas.display, xftFont, bytes, length, &extents);
  const OverlayPoint origin =
      PlaceTextLine(rect, extents.xOff, xftFont->ascent, xftFont->descent, centred);
  XRectangle clip;
  clip.x = 0;
  clip.y = 0;
  clip.width = static_cast<unsigned short>(rect.right - rect.left);
  clip.height = static_cast<unsigned short>(rect.bottom - rect.top);
  XftDrawSetClipRectangles(canvas.draw, rect.left, rect.top, &clip, 1);
  XftDrawStringUtf8(canvas.draw, &colour, xftFont, origin.x, origin.y, bytes, length);
  XftDrawSetClip(canvas.draw, nullptr);
}

}  // namespace

void PaintOverlay(const OverlayCanvas& canvas, const OverlayRect& client) {
  const OverlayPalette& palette = *canvas.palette;
  FillRect(canvas, client, palette.background);

  const OverlayOptions& options = gOverlayState.options;
  DrawTextLine(canvas, gOverlayState.labelFont, palette.firstLabel, options.title, kFirstLabelRect,
               false);
  DrawTextLine(canvas, gOverlayState.labelFont, palette.secondLabel,
               OverlayStatusText(options, gOverlayState.paused), kSecondLabelRect, false);

  DrawWaveform(canvas, client);

  const ButtonRects buttons = ComputeButtonRects(client);
  FillRect(canvas, buttons.confirm,
           gOverlayState.actionTaken.load() ? palette.confirmAnswered : palette.confirm);
  FillRect(canvas, buttons.cancel, palette.cancel);

  DrawTextLine(canvas, gOverlayState.glyphFont, palette.glyph, kCheckMark, buttons.confirm, true);
  DrawTextLine(canvas, gOverlayState.glyphFont, palette.glyph, kMultiplicationSign, buttons.cancel,
               true);
}
