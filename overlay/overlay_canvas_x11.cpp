/*
 * Allocates, frees and selects the X11 overlay's colours. ListEntries pairs each XftColor of an
 * OverlayPalette with its COLORREF value in one fixed order, ten fixed colours and then one per
 * waveform layer. Allocation and freeing both walk that list, so a new colour must be added to
 * ListEntries and counted in kPaletteSize.
 */
#include "overlay/overlay_canvas_x11.h"

#include <cstddef>
#include <cstdint>

namespace {

// The colours as the Windows build gives them, COLORREF values (0x00BBGGRR).
constexpr uint32_t kBackgroundColour = 0x1A1815;
constexpr uint32_t kFirstLabelColour = 0xF5F5F5;
constexpr uint32_t kSecondLabelColour = 0xC2BFB7;
constexpr uint32_t kConfirmColour = 0x447D26;
constexpr uint32_t kConfirmAnsweredColour = 0x464646;
constexpr uint32_t kCancelColour = 0x5C5C5C;
constexpr uint32_t kGlyphColour = 0xFFFFFF;

struct PaletteEntry {
  XftColor* colour;
  uint32_t colourRef;
};

// The 10 is the length of fixed in ListEntries, so the two must change together.
constexpr size_t kPaletteSize = 10 + kWaveformLayerCount;

// The palette's members beside the colours they take, in allocation order.
void ListEntries(OverlayPalette* p, PaletteEntry (&entries)[kPaletteSize]) {
  const PaletteEntry fixed[] = {
      {&p->background, kBackgroundColour},
      {&p->firstLabel, kFirstLabelColour},
      {&p->secondLabel, kSecondLabelColour},
      {&p->confirm, kConfirmColour},
      {&p->confirmAnswered, kConfirmAnsweredColour},
      {&p->cancel, kCancelColour},
      {&p->glyph, kGlyphColour},
      {&p->waveformFill, kWaveformFillColour},
      {&p->waveformStroke, kWaveformStrokeColour},
      {&p->waveformCentreLine, kWaveformCentreLineColour},
  };
  size_t n = 0;
  for (const PaletteEntry& e : fixed) {
    entries[n++] = e;
  }
  for (int i = 0; i < kWaveformLayerCount; ++i) {
    entries[n++] = {&p->waveformLayers[i], kWaveformLayers[i].colour};
  }
}

// 8-bit channels widened to X's 16-bit ones: 0xFF becomes 0xFFFF.
XRenderColor ToRenderColour(uint32_t colourRef) {
  XRenderColor c;
  // Red is the COLORREF's low byte; for example, 0x80 becomes 0x8080.
  c.red = static_cast<unsigned short>((colourRef & 0xFF) * 0x101);
  c.green = static_cast<unsigned short>((colourRef >> 8 & 0xFF) * 0x101);
  c.blue = static_cast<unsigned short>((colourRef >> 16 & 0xFF) * 0x101);
  c.alpha = 0xFFFF;
  return c;
}

}  // namespace

bool AllocateOverlayPalette(Display* display, Visual* visual, Colormap colormap,
                            OverlayPalette* palette) {
  PaletteEntry entries[kPaletteSize];
  ListEntries(palette, entries);
  for (size_t i = 0; i < kPaletteSize; ++i) {
    const XRenderColor value = ToRenderColour(entries[i].colourRef);
    if (!XftColorAllocValue(display, visual, colormap, &value, entries[i].colour)) {
      // On a failure, the colours allocated before it are freed, so the caller has nothing to
      // free.
      for (size_t j = 0; j < i; ++j) {
        XftColorFree(display, visual, colormap, entries[j].colour);
      }
      return false;
    }
  }
  return true;
}

// Frees every entry, so call it only after AllocateOverlayPalette returned true.
void FreeOverlayPalette(Display* display, Visual* visual, Colormap colormap,
                        OverlayPalette* palette) {
  PaletteEntry entries[kPaletteSize];
  ListEntries(palette, entries);
  for (const PaletteEntry& e : entries) {
    XftColorFree(display, visual, colormap, e.colour);
  }
}

void UseColour(const OverlayCanvas& canvas, const XftColor& colour) {
  // Sets the GC's foreground, for core Xlib drawing, to the pixel that Xft allocated.
  XSetForeground(canvas.display, canvas.gc, colour.pixel);
}
