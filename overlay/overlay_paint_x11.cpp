/*
 * Draws the overlay onto an X11 back buffer: Xlib fills for the background and buttons, shaped Xft
 * glyphs for the texts, and DrawWaveform for the band between them. Label rectangles always use
 * kBaseDpi, and the buttons sit at fixed distances from the client's right and bottom edges.
 * PaintWaveformStrip repaints only the band that WaveformStrip gives, with the same fill and
 * waveform calls as a full paint.
 */
#include "overlay/overlay_paint_x11.h"

#include <string>
#include <vector>

#include "overlay/overlay_state.h"
#include "overlay/text_placement_x11.h"
#include "overlay/waveform_x11.h"

namespace {

const char kCheckMark[] = "\u2713";
const char kMultiplicationSign[] = "\u00D7";

void FillRect(const OverlayCanvas& canvas, const OverlayRect& r, const XftColor& colour) {
  UseColour(canvas, colour);
  // The sizes are cast to unsigned, so right must be at least left and bottom at least top.
  XFillRectangle(canvas.display, canvas.drawable, canvas.gc, r.left, r.top,
                 static_cast<unsigned int>(r.right - r.left),
                 static_cast<unsigned int>(r.bottom - r.top));
}

// One line of text placed as DrawTextW places it, clipped to its rectangle; a label that is
// too wide ends in an ellipsis, as DT_END_ELLIPSIS cuts it.
void DrawTextLine(const OverlayCanvas& canvas, void* font, const XftColor& colour,
                  const std::string& text, const OverlayRect& rect, bool centred) {
  XftFont* xftFont = static_cast<XftFont*>(font);
  if (xftFont == nullptr) {
    return;
  }
  const ShapedLine& line =
      LayOutText(canvas.layouts, xftFont, text, centred ? 0 : rect.right - rect.left);
  const OverlayPoint origin =
      PlaceTextLine(rect, line.advance, xftFont->ascent, xftFont->descent, centred);
  std::vector<XftGlyphSpec> specs;
  specs.reserve(line.glyphs.size());
  for (const ShapedGlyph& g : line.glyphs) {
    // Each glyph's offset from the shaped line is added to the placed origin and narrowed to
    // short, as XftGlyphSpec holds it.
    specs.push_back(XftGlyphSpec{g.glyph, static_cast<short>(origin.x + g.x),
                                 static_cast<short>(origin.y + g.y)});
  }
  XRectangle clip;
  clip.x = 0;
  clip.y = 0;
  clip.width = static_cast<unsigned short>(rect.right - rect.left);
  clip.height = static_cast<unsigned short>(rect.bottom - rect.top);
  // The clip rectangle sits at (0, 0) relative to the origin given here, so it covers exactly
  // rect; it is removed afterwards so the next text and the waveform are not clipped to it.
  XftDrawSetClipRectangles(canvas.draw, rect.left, rect.top, &clip, 1);
  XftDrawGlyphSpec(canvas.draw, &colour, xftFont, specs.data(), static_cast<int>(specs.size()));
  XftDrawSetClip(canvas.draw, nullptr);
}

}  // namespace

void PaintOverlay(const OverlayCanvas& canvas, const OverlayRect& client) {
  const OverlayPalette& palette = *canvas.palette;
  FillRect(canvas, client, palette.background);

  const OverlayOptions& options = gOverlayState.options;
  const LabelRects labels = ComputeLabelRects(kBaseDpi);
  DrawTextLine(canvas, gOverlayState.labelFont, palette.firstLabel, options.title, labels.first,
               false);
  DrawTextLine(canvas, gOverlayState.labelFont, palette.secondLabel,
               OverlayStatusText(options, gOverlayState.paused), labels.second, false);

  DrawWaveform(canvas, client);

  const ButtonRects buttons = ComputeButtonRects(client);
  // Once an action has been taken, the confirm button is filled with the answered colour.
  FillRect(canvas, buttons.confirm,
           gOverlayState.actionTaken.load() ? palette.confirmAnswered : palette.confirm);
  FillRect(canvas, buttons.cancel, palette.cancel);

  // Glyphs are drawn after the button fills, which would otherwise paint over them.
  DrawTextLine(canvas, gOverlayState.glyphFont, palette.glyph, kCheckMark, buttons.confirm, true);
  DrawTextLine(canvas, gOverlayState.glyphFont, palette.glyph, kMultiplicationSign, buttons.cancel,
               true);
}

OverlayRect WaveformStrip(const OverlayRect& client) {
  return OverlayRect{ComputeLabelRects(kBaseDpi).first.right, client.top,
                     ComputeButtonRects(client).confirm.left, client.bottom};
}

void PaintWaveformStrip(const OverlayCanvas& canvas, const OverlayRect& client) {
  FillRect(canvas, WaveformStrip(client), canvas.palette->background);
  DrawWaveform(canvas, client);
}
