/*
 * Paints the same geometry with Xlib on an OverlayCanvas, in the GDI renderer's order: envelope,
 * strokes, outlines and centre line. Colours come from the canvas palette through UseColour, and
 * UsePen imitates GDI's pen shapes. Every pass draws through the one shared GC, so each sets its
 * colour, and the line passes their pen, before drawing. The geometry is computed at the default
 * DPI, and the outlines' offsets come from a table that is kept between calls and rebuilt when
 * maxAmplitude changes.
 */
#include "overlay/waveform_x11.h"

#include <cstddef>
#include <vector>

#include "overlay/overlay_state.h"
#include "overlay/waveform_geometry.h"

namespace {

constexpr int kPoints = kLevelHistoryLength;

// XPoint holds shorts, so the casts narrow the 32-bit geometry to 16 bits.
XPoint MakePoint(int32_t x, int32_t y) {
  XPoint p;
  p.x = static_cast<short>(x);
  p.y = static_cast<short>(y);
  return p;
}

// GDI's pens: width 1 is a thin line that leaves out its last pixel, as LineTo does; wider
// pens have round ends and joins.
void UsePen(const OverlayCanvas& canvas, int32_t width) {
  if (width <= 1) {
    // Width 0 is X's thin one-pixel line, and CapNotLast leaves out the end point, as GDI's LineTo
    // does.
    XSetLineAttributes(canvas.display, canvas.gc, 0, LineSolid, CapNotLast, JoinMiter);
  } else {
    XSetLineAttributes(canvas.display, canvas.gc, static_cast<unsigned int>(width), LineSolid,
                       CapRound, JoinRound);
  }
}

void DrawEnvelope(const OverlayCanvas& canvas, const WaveformGeometry& g) {
  // The top edge left to right, then the bottom edge back, as one closed outline.
  XPoint outline[2 * kPoints];
  for (int i = 0; i < kPoints; ++i) {
    outline[i] = MakePoint(g.pointX[i], g.midY - g.amplitude[i]);
    outline[2 * kPoints - 1 - i] = MakePoint(g.pointX[i], g.midY + g.amplitude[i]);
  }
  UseColour(canvas, canvas.palette->waveformFill);
  // Complex lets the server assume nothing about the outline's shape.
  XFillPolygon(canvas.display, canvas.drawable, canvas.gc, outline, 2 * kPoints, Complex,
               CoordModeOrigin);
}

void DrawStrokes(const OverlayCanvas& canvas, const WaveformGeometry& g) {
  // There is at most one segment per point, and `count` leaves out the points with no height.
  XSegment strokes[kPoints];
  int count = 0;
  for (int i = 0; i < kPoints; ++i) {
    if (g.amplitude[i] > 0) {
      const XPoint top = MakePoint(g.pointX[i], g.midY - g.amplitude[i]);
      const XPoint bottom = MakePoint(g.pointX[i], g.midY + g.amplitude[i]);
      strokes[count++] = XSegment{top.x, top.y, bottom.x, bottom.y};
    }
  }
  UseColour(canvas, canvas.palette->waveformStroke);
  UsePen(canvas, 1);
  XDrawSegments(canvas.display, canvas.drawable, canvas.gc, strokes, count);
}

// Each layer's offset for every amplitude up to the band's largest, worked out once: they
// are the same at every tick, and rounding each anew cost a third of a tick's paint.
const std::vector<int32_t>& LayerOffsets(int32_t maxAmplitude) {
  // Starts at -1, which no real maxAmplitude equals, so the first call always builds the table;
  // later calls rebuild it only when the band's height changes maxAmplitude.
  static int32_t madeFor = -1;
  static std::vector<int32_t> offsets;
  if (madeFor != maxAmplitude) {
    offsets.clear();
    for (int layer = 0; layer < kWaveformLayerCount; ++layer) {
      // The table is laid out layer by layer: layer L's run starts at L * (maxAmplitude + 1). With
      // maxAmplitude 33, layer 2 at amplitude 5 is entry 73.
      for (int32_t amplitude = 0; amplitude <= maxAmplitude; ++amplitude) {
        offsets.push_back(WaveformLayerOffset(amplitude, kWaveformLayers[layer].scale));
      }
    }
    madeFor = maxAmplitude;
  }
  return offsets;
}

int32_t LayerOffset(const std::vector<int32_t>& offsets, const WaveformGeometry& g, int layer,
                    int32_t amplitude) {
  // An amplitude outside the table is computed directly, with the same rounding.
  if (amplitude < 0 || amplitude > g.maxAmplitude) {
    return WaveformLayerOffset(amplitude, kWaveformLayers[layer].scale);
  }
  return offsets[static_cast<size_t>(layer * (g.maxAmplitude + 1) + amplitude)];
}

void DrawLayers(const OverlayCanvas& canvas, const WaveformGeometry& g) {
  const std::vector<int32_t>& offsets = LayerOffsets(g.maxAmplitude);
  for (int layer = 0; layer < kWaveformLayerCount; ++layer) {
    XPoint upper[kPoints];
    XPoint lower[kPoints];
    for (int i = 0; i < kPoints; ++i) {
      const int32_t r = LayerOffset(offsets, g, layer, g.amplitude[i]);
      upper[i] = MakePoint(g.pointX[i], g.midY - r);
      lower[i] = MakePoint(g.pointX[i], g.midY + r);
    }
    UseColour(canvas, canvas.palette->waveformLayers[layer]);
    UsePen(canvas, kWaveformLayers[layer].penWidth);
    XDrawLines(canvas.display, canvas.drawable, canvas.gc, upper, kPoints, CoordModeOrigin);
    XDrawLines(canvas.display, canvas.drawable, canvas.gc, lower, kPoints, CoordModeOrigin);
  }
}

void DrawCentreLine(const OverlayCanvas& canvas, const WaveformGeometry& g, int32_t width) {
  UseColour(canvas, canvas.palette->waveformCentreLine);
  UsePen(canvas, 1);
  // At the default DPI these constants equal g.centreLineLeft and g.centreLineRight.
  XDrawLine(canvas.display, canvas.drawable, canvas.gc, kWaveformLeft, g.midY,
            width - kWaveformCentreLineInset, g.midY);
}

}  // namespace

void DrawWaveform(const OverlayCanvas& canvas, const OverlayRect& client) {
  const WaveformGeometry g =
      ComputeWaveformGeometry(client.right, client.bottom, gOverlayState.levelHistory);
  DrawEnvelope(canvas, g);
  DrawStrokes(canvas, g);
  DrawLayers(canvas, g);
  DrawCentreLine(canvas, g, client.right);
}
