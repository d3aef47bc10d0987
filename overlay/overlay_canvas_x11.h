#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include "overlay/label_layout_x11.h"
#include "overlay/waveform_geometry.h"

// Every colour of the overlay, allocated once per window. Each serves the core drawing
// through its pixel and the text through Xft.
struct OverlayPalette {
  XftColor background;
  XftColor firstLabel;
  XftColor secondLabel;
  XftColor confirm;
  XftColor confirmAnswered;
  XftColor cancel;
  XftColor glyph;
  XftColor waveformFill;
  XftColor waveformStroke;
  XftColor waveformCentreLine;
  XftColor waveformLayers[kWaveformLayerCount];
};

// What a paint draws with: the back buffer, its graphics context and Xft drawable, the
// palette, and the texts laid out so far. The paint leaves the graphics context's foreground
// and line attributes changed.
struct OverlayCanvas {
  Display* display;
  Drawable drawable;
  GC gc;
  XftDraw* draw;
  const OverlayPalette* palette;
  TextLayouts* layouts;
};

// Allocates the whole palette for the visual and colormap. Returns false, with nothing left
// allocated, when one colour could not be had.
bool AllocateOverlayPalette(Display* display, Visual* visual, Colormap colormap,
                            OverlayPalette* palette);

// Frees a palette that AllocateOverlayPalette filled.
void FreeOverlayPalette(Display* display, Visual* visual, Colormap colormap,
                        OverlayPalette* palette);

// Sets the graphics context's foreground to a palette colour.
void UseColour(const OverlayCanvas& canvas, const XftColor& colour);
