#include "overlay/overlay_paint_win32.h"

#include <string>
#include <vector>

#include "overlay/label_font_win32.h"
#include "overlay/label_text.h"
#include "overlay/overlay_layout.h"
#include "overlay/overlay_state.h"
#include "overlay/waveform_win32.h"
#include "text/path_text_win32.h"

namespace {

constexpr COLORREF kBackgroundColour = RGB(21, 24, 26);
constexpr COLORREF kFirstLabelColour = RGB(245, 245, 245);
constexpr COLORREF kSecondLabelColour = RGB(183, 191, 194);
constexpr COLORREF kConfirmColour = RGB(38, 125, 68);
constexpr COLORREF kConfirmAnsweredColour = RGB(70, 70, 70);
constexpr COLORREF kCancelColour = RGB(92, 92, 92);
constexpr COLORREF kGlyphColour = RGB(255, 255, 255);
// The parent's texts: an ampersand is a character, and a long one ends in an ellipsis
// inside its rectangle.
constexpr UINT kLabelFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
constexpr UINT kGlyphFormat = DT_SINGLELINE | DT_VCENTER | DT_CENTER;

// Selecting a font that could not be made would fail anyway; skip it and keep the current one.
void SelectFontIfAny(HDC dc, void* font) {
  if (font != nullptr) {
    SelectObject(dc, static_cast<HFONT>(font));
  }
}

void DrawClippedText(HDC dc, const wchar_t* text, RECT rect, UINT format) {
  DrawTextW(dc, text, -1, &rect, format);
}

// A label's text as cut for its font and width once, so that a long text is measured when it
// first shows rather than at every repaint.
struct FittedLabel {
  HGDIOBJ font;
  int32_t width;
  std::string text;
  std::wstring fitted;
};

// A handful of texts show at a time; more means the fonts or the texts were changed.
constexpr size_t kFittedLabelsKept = 8;
std::vector<FittedLabel> gFittedLabels;

// The text as it fits `width` pixels in the font selected into `dc`. DT_END_ELLIPSIS still
// guards the drawing, should a font be made anew under the handle of an earlier one.
const std::wstring& FitLabel(HDC dc, const std::string& text, int32_t width) {
  HGDIOBJ font = GetCurrentObject(dc, OBJ_FONT);
  for (const FittedLabel& label : gFittedLabels) {
    if (label.font == font && label.width == width && label.text == text) {
      return label.fitted;
    }
  }
  if (gFittedLabels.size() >= kFittedLabelsKept) {
    gFittedLabels.clear();
  }
  const std::string fitted = FitLabelText(
      text, width, [&](const std::string& s) { return MeasureTextLine(dc, WideFromUtf8(s)); });
  gFittedLabels.push_back(FittedLabel{font, width, text, WideFromUtf8(fitted)});
  return gFittedLabels.back().fitted;
}

void DrawLabel(HDC dc, const std::string& text, const OverlayRect& rect) {
  RECT r = {rect.left, rect.top, rect.right, rect.bottom};
  const std::wstring& fitted = FitLabel(dc, text, rect.right - rect.left);
  DrawTextW(dc, fitted.c_str(), static_cast<int>(fitted.size()), &r, kLabelFormat);
}

RECT ToRect(const OverlayRect& r) {
  return RECT{r.left, r.top, r.right, r.bottom};
}

}  // namespace

void PaintOverlayInto(HDC dc, const RECT& client, int32_t dpi) {
  HBRUSH background = CreateSolidBrush(kBackgroundColour);
  FillRect(dc, &client, background);
  DeleteObject(background);

  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kFirstLabelColour);
  // Taken before any selection, so the device context gets its own font back even when the
  // label font is missing and only the glyph font gets selected.
  HGDIOBJ previousFont = GetCurrentObject(dc, OBJ_FONT);
  const LabelRects labels = ComputeLabelRects(dpi);
  SelectFontIfAny(dc, gOverlayState.labelFont);
  const OverlayOptions& options = gOverlayState.options;
  DrawLabel(dc, options.title, labels.first);
  SetTextColor(dc, kSecondLabelColour);
  DrawLabel(dc, OverlayStatusText(options, gOverlayState.paused), labels.second);

  DrawWaveform(dc, client, dpi);

  const ButtonRects buttons =
      ComputeButtonRects(OverlayRect{client.left, client.top, client.right, client.bottom}, dpi);
  const RECT confirm = ToRect(buttons.confirm);
  const RECT cancel = ToRect(buttons.cancel);
  HBRUSH confirmBrush =
      CreateSolidBrush(gOverlayState.actionTaken.load() ? kConfirmAnsweredColour : kConfirmColour);
  HBRUSH cancelBrush = CreateSolidBrush(kCancelColour);
  FillRect(dc, &confirm, confirmBrush);
  FillRect(dc, &cancel, cancelBrush);
  DeleteObject(confirmBrush);
  DeleteObject(cancelBrush);

  SelectFontIfAny(dc, gOverlayState.glyphFont);
  SetTextColor(dc, kGlyphColour);
  DrawClippedText(dc, L"\u2713", confirm, kGlyphFormat);
  DrawClippedText(dc, L"\u00D7", cancel, kGlyphFormat);
  SelectObject(dc, previousFont);
}

void PaintOverlay(HWND window, HDC dc) {
  RECT client;
  GetClientRect(window, &client);
  PaintOverlayInto(dc, client, gOverlayState.dpi);
}
