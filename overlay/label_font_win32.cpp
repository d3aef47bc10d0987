/*
 * Makes the overlay's GDI fonts and measures text in them. MakeLabelFont takes the label
 * rectangle's width for the DPI and lets FitLabelFontHeight try heights from the scaled one down.
 * Each try builds a font in a memory DC and measures every default text with MeasureTextLine, and
 * the height that fits becomes the final font.
 */
#include "overlay/label_font_win32.h"

#include <algorithm>

#include "overlay/label_text.h"
#include "overlay/overlay_layout.h"
#include "text/path_text_win32.h"

namespace {

const wchar_t kLabelFace[] = L"Segoe UI";

// The widest default text in the label font at a character height.
int32_t WidestDefaultLabel(HDC dc, int32_t height) {
  HFONT font = MakeOverlayFont(-height, FW_SEMIBOLD, kLabelFace);
  if (font == nullptr) {
    return 0;  // no font at all: a smaller one would not be had either
  }
  HGDIOBJ previous = SelectObject(dc, font);
  int32_t widest = 0;
  for (const std::string& text : DefaultLabelTexts()) {
    widest = std::max(widest, MeasureTextLine(dc, WideFromUtf8(text)));
  }
  // The previous object goes back in before the font is deleted, since a font still selected into
  // a DC is not to be deleted.
  SelectObject(dc, previous);
  DeleteObject(font);
  return widest;
}

}  // namespace

HFONT MakeOverlayFont(int32_t height, int32_t weight, const wchar_t* face) {
  return CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, face);
}

HFONT MakeLabelFont(int32_t dpi) {
  const OverlayRect label = ComputeLabelRects(dpi).first;
  // The fit counts in the negation of ComputeFontHeights' label value, and each font made from it
  // negates it back as MakeOverlayFont's character height.
  const int32_t nominal = -ComputeFontHeights(dpi).label;
  HDC dc = CreateCompatibleDC(nullptr);
  int32_t height = nominal;
  // Without a DC, the unfitted height is used.
  if (dc != nullptr) {
    height = FitLabelFontHeight(nominal, label.right - label.left,
                                [&](int32_t h) { return WidestDefaultLabel(dc, h); });
    DeleteDC(dc);
  }
  return MakeOverlayFont(-height, FW_SEMIBOLD, kLabelFace);
}

int32_t MeasureTextLine(HDC dc, const std::wstring& text) {
  RECT rect = {0, 0, 0, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect,
            DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  return rect.right - rect.left;
}
