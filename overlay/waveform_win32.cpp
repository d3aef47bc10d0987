/*
 * Paints the shared waveform geometry with GDI, back to front: the filled envelope, the vertical
 * strokes, ten outlines and then the centre line, so that each lies over the last. Each pass
 * creates its own pen or brush, selects it, draws, and selects the previous object back before
 * deleting its own, since GDI does not delete an object that is still selected into a device
 * context.
 */
#include "overlay/waveform_win32.h"

#include "overlay/overlay_state.h"
#include "overlay/waveform_geometry.h"

namespace {

constexpr int kPoints = kLevelHistoryLength;

void DrawEnvelope(HDC dc, const WaveformGeometry& g) {
  // The top edge left to right, then the bottom edge back, as one closed outline.
  POINT outline[2 * kPoints];
  for (int i = 0; i < kPoints; ++i) {
    // Point i's top goes at slot i and its bottom at slot 127 - i, so the polygon runs along the
    // top and back along the bottom.
    outline[i] = {g.pointX[i], g.midY - g.amplitude[i]};
    outline[2 * kPoints - 1 - i] = {g.pointX[i], g.midY + g.amplitude[i]};
  }
  // The stock null pen gives the fill no border, and a stock object needs no delete.
  HGDIOBJ previousPen = SelectObject(dc, GetStockObject(NULL_PEN));
  HBRUSH brush = CreateSolidBrush(kWaveformFillColour);
  HGDIOBJ previousBrush = SelectObject(dc, brush);
  Polygon(dc, outline, 2 * kPoints);
  SelectObject(dc, previousBrush);
  DeleteObject(brush);
  SelectObject(dc, previousPen);
}

void DrawStrokes(HDC dc, const WaveformGeometry& g) {
  HPEN pen = CreatePen(PS_SOLID, g.strokePenWidth, kWaveformStrokeColour);
  HGDIOBJ previousPen = SelectObject(dc, pen);
  for (int i = 0; i < kPoints; ++i) {
    // Points with no height get no stroke.
    if (g.amplitude[i] > 0) {
      MoveToEx(dc, g.pointX[i], g.midY - g.amplitude[i], nullptr);
      LineTo(dc, g.pointX[i], g.midY + g.amplitude[i]);
    }
  }
  SelectObject(dc, previousPen);
  DeleteObject(pen);
}

void DrawLayers(HDC dc, const WaveformGeometry& g) {
  for (int layer = 0; layer < kWaveformLayerCount; ++layer) {
    POINT upper[kPoints];
    POINT lower[kPoints];
    for (int i = 0; i < kPoints; ++i) {
      // The offset is rounded anew for every point of every layer, from that layer's scale.
      const int32_t r = WaveformLayerOffset(g.amplitude[i], kWaveformLayers[layer].scale);
      upper[i] = {g.pointX[i], g.midY - r};
      lower[i] = {g.pointX[i], g.midY + r};
    }
    HPEN pen = CreatePen(PS_SOLID, g.layerPenWidth[layer], kWaveformLayers[layer].colour);
    HGDIOBJ previousPen = SelectObject(dc, pen);
    Polyline(dc, upper, kPoints);
    Polyline(dc, lower, kPoints);
    SelectObject(dc, previousPen);
    DeleteObject(pen);
  }
}

void DrawCentreLine(HDC dc, const WaveformGeometry& g) {
  HPEN pen = CreatePen(PS_SOLID, g.centreLinePenWidth, kWaveformCentreLineColour);
  HGDIOBJ previousPen = SelectObject(dc, pen);
  MoveToEx(dc, g.centreLineLeft, g.midY, nullptr);
  LineTo(dc, g.centreLineRight, g.midY);
  SelectObject(dc, previousPen);
  DeleteObject(pen);
}

}  // namespace

void DrawWaveform(HDC dc, RECT client, int32_t dpi) {
  // The client rectangle's right and bottom serve as width and height, so it must start at the
  // origin.
  const WaveformGeometry g =
      ComputeWaveformGeometry(client.right, client.bottom, gOverlayState.levelHistory, dpi);
  DrawEnvelope(dc, g);
  DrawStrokes(dc, g);
  DrawLayers(dc, g);
  DrawCentreLine(dc, g);
}
