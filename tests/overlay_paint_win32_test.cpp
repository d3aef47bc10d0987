// The overlay's paint on a memory device context, which needs no display: the colours where
// no text and no stroke can reach, the waveform's bands, and that every drawing object made
// by a paint is gone when it returns.
#include "overlay/overlay_paint_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "overlay/dpi_scale.h"
#include "overlay/label_font_win32.h"
#include "overlay/label_text.h"
#include "overlay/overlay_layout.h"
#include "overlay/overlay_state.h"
#include "text/path_text_win32.h"

namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const {
    return r == o.r && g == o.g && b == o.b;
  }
};

void PrintTo(const Rgb& c, std::ostream* os) {
  *os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

const Rgb kBackground{21, 24, 26};
const Rgb kConfirm{38, 125, 68};
const Rgb kConfirmAnswered{70, 70, 70};
const Rgb kCancel{92, 92, 92};
const Rgb kGlyph{255, 255, 255};
const Rgb kFirstLabel{245, 245, 245};
const Rgb kSecondLabel{183, 191, 194};
const Rgb kFill{18, 47, 55};
const Rgb kStroke{42, 78, 84};
const Rgb kCentreLine{48, 58, 61};
const Rgb kOuterLayer{166, 235, 238};
const Rgb kInnerLayer{34, 61, 72};

constexpr int kMidY = 75;

// The fonts as the overlay makes them; under Wine other faces stand in for these.
HFONT MakeFont(int height, int weight, const wchar_t* face) {
  return CreateFontW(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, 0, face);
}

// A top-down 32-bit image of the overlay's size (540 x 150 at 96 DPI) selected into a memory
// device context, and the overlay state a paint reads, with the fonts the overlay would make.
// One pixel that a paint must leave in the given colour.
struct PixelCase {
  const char* why;
  int x, y;
  Rgb colour;
};

class OverlayPaint : public ::testing::Test {
 protected:
  explicit OverlayPaint(int dpi = kBaseDpi)
      : dpi_(dpi), width_(OverlayWindowSize(dpi).width), height_(OverlayWindowSize(dpi).height) {}

  void SetUp() override {
    dc_ = CreateCompatibleDC(nullptr);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap_, nullptr);
    bits_ = static_cast<uint32_t*>(bits);
    previousBitmap_ = SelectObject(dc_, bitmap_);
    const OverlayFontHeights fonts = ComputeFontHeights(dpi_);
    labelFont_ = MakeLabelFont(dpi_);
    glyphFont_ = MakeFont(fonts.glyph, FW_NORMAL, L"Segoe UI Symbol");
    gOverlayState.labelFont = labelFont_;
    gOverlayState.glyphFont = glyphFont_;
    SetHistory(0);
    gOverlayState.actionTaken.store(false);
    Fill(Rgb{255, 0, 255});  // so that a pixel the paint misses shows
  }

  void TearDown() override {
    gOverlayState.labelFont = nullptr;
    gOverlayState.glyphFont = nullptr;
    SetHistory(0);
    gOverlayState.actionTaken.store(false);
    gOverlayState.paused = false;
    gOverlayState.options = OverlayOptions();
    DeleteObject(glyphFont_);
    DeleteObject(labelFont_);
    SelectObject(dc_, previousBitmap_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }

  static void SetHistory(int32_t level) {
    for (int32_t& l : gOverlayState.levelHistory) {
      l = level;
    }
  }

  void Paint() {
    PaintOverlayInto(dc_, RECT{0, 0, width_, height_}, dpi_);
    GdiFlush();
  }

  void Fill(Rgb c) {
    for (int i = 0; i < width_ * height_; ++i) {
      bits_[i] = static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b);
    }
  }

  Rgb Pixel(int x, int y) const {
    const uint32_t p = bits_[y * width_ + x];
    return Rgb{static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF),
               static_cast<int>(p & 0xFF)};
  }

  // Checks every pixel of [left, right) x [top, bottom); reports the first that differs.
  void ExpectRegion(const char* why, int left, int top, int right, int bottom, Rgb colour) {
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        if (!(Pixel(x, y) == colour)) {
          ADD_FAILURE() << why << ": pixel (" << x << ", " << y << ") is "
                        << ::testing::PrintToString(Pixel(x, y)) << ", expected "
                        << ::testing::PrintToString(colour);
          return;
        }
      }
    }
  }

  template <size_t N>
  void ExpectPixels(const PixelCase (&pixels)[N]) {
    for (const PixelCase& p : pixels) {
      EXPECT_EQ(Pixel(p.x, p.y), p.colour) << p.why << " at (" << p.x << ", " << p.y << ")";
    }
  }

  bool RegionHas(int left, int top, int right, int bottom, Rgb colour) const {
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        if (Pixel(x, y) == colour) {
          return true;
        }
      }
    }
    return false;
  }

  std::vector<uint32_t> Pixels() const {
    return std::vector<uint32_t>(bits_, bits_ + width_ * height_);
  }

  // The pixels that differ between an earlier paint's and this one's, outside the label
  // rectangles.
  std::vector<std::pair<int, int>> ChangedOutsideLabels(const std::vector<uint32_t>& before) const {
    const LabelRects labels = ComputeLabelRects(dpi_);
    std::vector<std::pair<int, int>> changed;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        if (!RectContains(labels.first, x, y) && !RectContains(labels.second, x, y) &&
            before[y * width_ + x] != bits_[y * width_ + x]) {
          changed.emplace_back(x, y);
        }
      }
    }
    return changed;
  }

  // Whether the inked pixels of the label's right end lie within a few rows, as the dots of an
  // ellipsis on the baseline do; a letter cut in two reaches higher.
  bool EndsInDots(const OverlayRect& label) const {
    int last = -1;
    for (int y = label.top; y < label.bottom; ++y) {
      for (int x = label.left; x < label.right; ++x) {
        if (!(Pixel(x, y) == kBackground) && x > last) {
          last = x;
        }
      }
    }
    int top = label.bottom;
    int bottom = label.top;
    for (int y = label.top; y < label.bottom; ++y) {
      for (int x = last - ScaleToDpi(1, dpi_); x <= last && x >= 0; ++x) {
        if (!(Pixel(x, y) == kBackground)) {
          top = y < top ? y : top;
          bottom = y > bottom ? y : bottom;
        }
      }
    }
    return last > label.right - ScaleToDpi(14, dpi_) && bottom - top <= ScaleToDpi(4, dpi_);
  }

  const int dpi_;
  const int width_;
  const int height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previousBitmap_ = nullptr;
  uint32_t* bits_ = nullptr;
  HFONT labelFont_ = nullptr;
  HFONT glyphFont_ = nullptr;
};

TEST_F(OverlayPaint, ConfirmTurnsGreyOnceAnActionWasTaken) {
  gOverlayState.actionTaken.store(true);
  Paint();
  ExpectRegion("confirm above its glyph", 448, 30, 488, 50, kConfirmAnswered);
  ExpectRegion("confirm below its glyph", 448, 100, 488, 120, kConfirmAnswered);
  ExpectRegion("cancel unchanged", 494, 30, 534, 50, kCancel);
  ExpectRegion("gap unchanged", 488, 30, 494, 120, kBackground);
  EXPECT_TRUE(RegionHas(448, 50, 488, 100, kGlyph)) << "check mark still drawn";
  EXPECT_TRUE(RegionHas(494, 50, 534, 100, kGlyph)) << "multiplication sign still drawn";
}

TEST_F(OverlayPaint, DeviceContextKeepsItsOwnObjects) {
  HFONT ownFont = MakeFont(-12, FW_NORMAL, L"Tahoma");
  HPEN ownPen = CreatePen(PS_SOLID, 3, RGB(1, 2, 3));
  HBRUSH ownBrush = CreateSolidBrush(RGB(4, 5, 6));
  HGDIOBJ stockFont = SelectObject(dc_, ownFont);
  HGDIOBJ stockPen = SelectObject(dc_, ownPen);
  HGDIOBJ stockBrush = SelectObject(dc_, ownBrush);
  const struct {
    const char* why;
    bool labelFont, glyphFont;
  } cases[] = {
      {"both fonts made", true, true},
      {"the label font failed: the glyph font must not stay selected", false, true},
      {"the glyph font failed", true, false},
      {"neither font made", false, false},
  };
  for (const auto& c : cases) {
    gOverlayState.labelFont = c.labelFont ? labelFont_ : nullptr;
    gOverlayState.glyphFont = c.glyphFont ? glyphFont_ : nullptr;
    Paint();
    EXPECT_EQ(GetCurrentObject(dc_, OBJ_FONT), ownFont) << c.why;
    EXPECT_EQ(GetCurrentObject(dc_, OBJ_PEN), ownPen) << c.why;
    EXPECT_EQ(GetCurrentObject(dc_, OBJ_BRUSH), ownBrush) << c.why;
    ExpectRegion(c.why, 448, 30, 488, 50, kConfirm);
  }
  SelectObject(dc_, stockBrush);
  DeleteObject(ownBrush);
  SelectObject(dc_, stockPen);
  DeleteObject(ownPen);
  SelectObject(dc_, stockFont);
  DeleteObject(ownFont);
}

// Every default text whole in its label, in the label font the overlay makes at each scale,
// measured as GDI lays out a string: Wine's stand-in for the face is too wide at the nominal
// height.
TEST(LabelFont, DefaultTextsFitTheirLabelsAtEveryScale) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  for (const int32_t dpi : {96, 120, 144, 168, 192}) {
    HFONT font = MakeLabelFont(dpi);
    ASSERT_NE(font, nullptr) << dpi;
    HGDIOBJ previous = SelectObject(dc, font);
    const OverlayRect label = ComputeLabelRects(dpi).first;
    for (const std::string& text : DefaultLabelTexts()) {
      const std::wstring wide = WideFromUtf8(text);
      SIZE size = {};
      GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
      EXPECT_LE(size.cx, label.right - label.left) << "\"" << text << "\" at " << dpi << " DPI";
    }
    SelectObject(dc, previous);
    DeleteObject(font);
  }
  DeleteDC(dc);
}

TEST_F(OverlayPaint, PausedShowsThePausedStatus) {
  const char paused[] = "\u041f\u0430\u0443\u0437\u0430";  // Ukrainian
  SetHistory(1000);
  gOverlayState.options.status = paused;
  Paint();
  const std::vector<uint32_t> pausedLook = Pixels();
  gOverlayState.options.status = "Aufnahme";
  gOverlayState.options.pausedStatus = paused;
  Paint();
  const std::vector<uint32_t> recordingLook = Pixels();
  gOverlayState.paused = true;
  Paint();
  EXPECT_TRUE(Pixels() == pausedLook) << "the paused status, the waveform as it stood";
  EXPECT_FALSE(Pixels() == recordingLook);
}

// The first paint's regions that no text and no stroke reach. The glyphs sit around the
// buttons' centres, so the buttons' top and bottom strips and their outer columns show the
// plain button colour.
struct Region {
  const char* why;
  int left, top, right, bottom;
  Rgb colour;
};

// What one scale's paint must show, at the places the layout gives at that DPI.
struct DpiCase {
  int dpi;
  std::vector<Region> firstPaint;                                 // plain colours
  Region checkMark, multiplicationSign, firstLabel, secondLabel;  // each holds its colour
  Region belowLabels;                                             // holds no label text
  std::vector<PixelCase> loudHistory;
  int midY;                      // the centre line's y
  std::pair<int, int> strokeAt;  // a stroke's pixel, to test its pens' width around it
};

void PrintTo(const DpiCase& c, std::ostream* os) {
  *os << c.dpi << " DPI";
}

// 540 x 150 at 96 DPI. Points 0 and 1 of the waveform lie at x 104 and 109; x 106 lies on
// no stroke.
const DpiCase kAt96 = {
    96,
    {
        {"top-left corner", 0, 0, 10, 10, kBackground},
        {"top-right corner", 530, 0, 540, 10, kBackground},
        {"bottom-left corner", 0, 140, 10, 150, kBackground},
        {"bottom-right corner", 530, 140, 540, 150, kBackground},
        {"gap between the buttons", 488, 30, 494, 120, kBackground},
        {"strip above the buttons", 440, 0, 540, 30, kBackground},
        {"strip below the buttons", 440, 120, 540, 150, kBackground},
        {"right of the cancel button", 534, 0, 540, 150, kBackground},
        {"left of the confirm button", 440, 0, 448, 150, kBackground},
        {"confirm button above its glyph", 448, 30, 488, 50, kConfirm},
        {"confirm button below its glyph", 448, 100, 488, 120, kConfirm},
        {"confirm button left of its glyph", 448, 30, 452, 120, kConfirm},
        {"cancel button above its glyph", 494, 30, 534, 50, kCancel},
        {"cancel button below its glyph", 494, 100, 534, 120, kCancel},
        {"cancel button right of its glyph", 530, 30, 534, 120, kCancel},
        {"silence: the centre line from x 104, its end point left out", 104, kMidY, 434, kMidY + 1,
         kCentreLine},
        {"silence: nothing below the centre line", 100, kMidY + 1, 440, 140, kBackground},
        {"silence: nothing above the flat outer outline", 100, 0, 440, kMidY - 1, kBackground},
    },
    {"check mark", 448, 50, 488, 100, kGlyph},
    {"multiplication sign", 494, 50, 534, 100, kGlyph},
    {"first label", 14, 34, 98, 56, kFirstLabel},
    {"second label", 14, 58, 98, 84, kSecondLabel},
    {"no label text below its place", 0, 84, 100, 150, kSecondLabel},
    {
        {"outer layer 58 above the centre line", 106, kMidY - 58, kOuterLayer},
        {"outer layer 58 below the centre line", 106, kMidY + 58, kOuterLayer},
        {"outer layer at the middle of the band", 300, kMidY - 58, kOuterLayer},
        {"outer layer near the right end", 433, kMidY + 58, kOuterLayer},
        {"innermost layer 11 above", 106, kMidY - 11, kInnerLayer},
        {"innermost layer 11 below", 106, kMidY + 11, kInnerLayer},
        {"fill between two points, above the centre line", 106, kMidY - 5, kFill},
        {"fill between two points, below the centre line", 106, kMidY + 5, kFill},
        {"fill between the middle points", 300, kMidY + 8, kFill},
        {"a stroke at point 1", 109, kMidY - 5, kStroke},
        {"a stroke at the last point", 434, kMidY + 5, kStroke},
        {"the centre line over the fill", 300, kMidY, kCentreLine},
        {"nothing beyond the outer layer", 300, kMidY - 61, kBackground},
        {"nothing beyond the outer layer below", 300, kMidY + 61, kBackground},
        {"nothing right of the last point", 436, kMidY - 5, kBackground},
    },
    kMidY,
    {0, 0},  // pens 1 pixel wide
};

// 810 x 225 at 150 % scale. The centre line's y is 112; the band's half-height is 86 (58 x 1.5
// less the halving's truncation); pens are 2 pixels wide (the outer outline 3), so the flat
// lines cover rows 111 to 113. Points 0 and 1 lie at x 156 and 163, points 37 and 38 at 446
// and 454.
constexpr int kMidY144 = 112;
const DpiCase kAt144 = {
    144,
    {
        {"top-left corner", 0, 0, 15, 15, kBackground},
        {"top-right corner", 795, 0, 810, 15, kBackground},
        {"bottom-left corner", 0, 210, 15, 225, kBackground},
        {"bottom-right corner", 795, 210, 810, 225, kBackground},
        {"gap between the buttons", 732, 45, 741, 180, kBackground},
        {"strip above the buttons", 660, 0, 810, 45, kBackground},
        {"strip below the buttons", 660, 180, 810, 225, kBackground},
        {"right of the cancel button", 801, 0, 810, 225, kBackground},
        {"left of the confirm button", 660, 0, 672, 225, kBackground},
        {"confirm button above its glyph", 672, 45, 732, 75, kConfirm},
        {"confirm button below its glyph", 672, 150, 732, 180, kConfirm},
        {"confirm button left of its glyph", 672, 45, 678, 180, kConfirm},
        {"cancel button above its glyph", 741, 45, 801, 75, kCancel},
        {"cancel button below its glyph", 741, 150, 801, 180, kCancel},
        {"cancel button right of its glyph", 795, 45, 801, 180, kCancel},
        {"silence: the centre line from x 156, its end point left out", 156, kMidY144, 651,
         kMidY144 + 1, kCentreLine},
        {"silence: nothing below the flat lines", 150, kMidY144 + 2, 660, 210, kBackground},
        {"silence: nothing above them", 150, 0, 660, kMidY144 - 1, kBackground},
    },
    {"check mark", 672, 75, 732, 150, kGlyph},
    {"multiplication sign", 741, 75, 801, 150, kGlyph},
    {"first label", 21, 51, 147, 84, kFirstLabel},
    {"second label", 21, 87, 147, 126, kSecondLabel},
    {"no label text below its place", 0, 126, 150, 225, kSecondLabel},
    {
        {"outer layer 86 above the centre line", 159, kMidY144 - 86, kOuterLayer},
        {"outer layer 86 below the centre line", 159, kMidY144 + 86, kOuterLayer},
        {"the outer layer's 3-pixel pen, its row above", 450, kMidY144 - 87, kOuterLayer},
        {"the outer layer's 3-pixel pen, its row below", 450, kMidY144 - 85, kOuterLayer},
        {"outer layer near the right end", 650, kMidY144 + 86, kOuterLayer},
        {"innermost layer 16 above", 159, kMidY144 - 16, kInnerLayer},
        {"innermost layer 16 below", 159, kMidY144 + 16, kInnerLayer},
        {"fill between two points, above the centre line", 159, kMidY144 - 7, kFill},
        {"fill between two points, below the centre line", 159, kMidY144 + 7, kFill},
        {"fill between the middle points", 450, kMidY144 + 10, kFill},
        {"a stroke at point 1", 163, kMidY144 - 7, kStroke},
        {"a stroke at the last point", 651, kMidY144 + 7, kStroke},
        {"the centre line over the fill", 450, kMidY144, kCentreLine},
        {"nothing beyond the outer layer", 450, kMidY144 - 90, kBackground},
        {"nothing beyond the outer layer below", 450, kMidY144 + 90, kBackground},
        {"nothing right of the last point", 656, kMidY144 - 7, kBackground},
    },
    kMidY144,
    {163, kMidY144 - 7},
};

// The paint's tests at each scale: the same checks, at the places that scale gives.
class OverlayPaintAtDpi : public OverlayPaint, public ::testing::WithParamInterface<DpiCase> {
 protected:
  OverlayPaintAtDpi() : OverlayPaint(GetParam().dpi) {}
};

TEST_P(OverlayPaintAtDpi, FirstPaintColours) {
  const DpiCase& c = GetParam();
  Paint();
  for (const Region& r : c.firstPaint) {
    ExpectRegion(r.why, r.left, r.top, r.right, r.bottom, r.colour);
  }
  for (const Region& r : {c.checkMark, c.multiplicationSign, c.firstLabel, c.secondLabel}) {
    EXPECT_TRUE(RegionHas(r.left, r.top, r.right, r.bottom, r.colour)) << r.why;
  }
  const Region& below = c.belowLabels;
  EXPECT_FALSE(RegionHas(below.left, below.top, below.right, below.bottom, below.colour))
      << below.why;
}

// A parent's long texts in other scripts (an ampersand among them, a character, not a
// prefix): cut inside their rectangles, with an ellipsis, and every pixel outside them as with
// the default texts.
TEST_P(OverlayPaintAtDpi, LongTextsAreCutInsideTheirLabels) {
  const std::pair<const char*, const char*> texts[] = {
      {"\u0414\u0438\u043a\u0442\u043e\u0432\u043a\u0430 & "
       "\u0437\u0430\u043f\u0438\u0441 \u0431\u0435\u0437 "
       "\u043a\u0456\u043d\u0446\u044f",
       "\u5f55\u97f3\u4e2d\uff0c\u8bf7\u7ee7\u7eed\u8bf4\u8bdd\uff0c"
       "\u6211\u4eec\u6b63\u5728\u542c"},
      {"Diktierhilfe f\u00fcr \u00c4rztinnen und \u00c4rzte",
       "\u0417\u0430\u043f\u0438\u0441 \u0442\u0440\u0438\u0432\u0430\u0454"},
  };
  for (const auto& text : texts) {
    gOverlayState.options = OverlayOptions();
    Paint();
    const std::vector<uint32_t> defaults = Pixels();
    gOverlayState.options.title = text.first;
    gOverlayState.options.status = text.second;
    Paint();
    const std::vector<std::pair<int, int>> changed = ChangedOutsideLabels(defaults);
    EXPECT_TRUE(changed.empty()) << text.first << ": first pixel changed outside the labels: ("
                                 << changed[0].first << ", " << changed[0].second << ")";
    const LabelRects labels = ComputeLabelRects(dpi_);
    EXPECT_TRUE(EndsInDots(labels.first)) << text.first << ": the title ends in an ellipsis";
    EXPECT_TRUE(EndsInDots(labels.second)) << text.second << ": the status ends in an ellipsis";
  }
}

TEST_P(OverlayPaintAtDpi, LoudHistoryFillsTheBand) {
  const DpiCase& c = GetParam();
  SetHistory(1000);
  Paint();
  for (const PixelCase& p : c.loudHistory) {
    EXPECT_EQ(Pixel(p.x, p.y), p.colour) << p.why << " (" << p.x << ", " << p.y << ")";
  }
  if (c.strokeAt.first == 0) {
    return;
  }
  // Which side of the line a 2-pixel pen takes is the rasteriser's choice; that it takes one is
  // the scaling's.
  EXPECT_TRUE(Pixel(450, c.midY - 1) == kCentreLine || Pixel(450, c.midY + 1) == kCentreLine)
      << "the centre line is 2 pixels thick";
  const int x = c.strokeAt.first, y = c.strokeAt.second;
  EXPECT_TRUE(Pixel(x - 1, y) == kStroke || Pixel(x + 1, y) == kStroke)
      << "a stroke is 2 pixels wide";
}

INSTANTIATE_TEST_SUITE_P(Scales, OverlayPaintAtDpi, ::testing::Values(kAt96, kAt144),
                         [](const ::testing::TestParamInfo<DpiCase>& info) {
                           return "Dpi" + std::to_string(info.param.dpi);
                         });

// How many more GDI objects the process may make: makes brushes until the table is full,
// then frees them all.
int FreeGdiHandles() {
  std::vector<HBRUSH> brushes;
  brushes.reserve(70000);
  while (brushes.size() < 1000000) {
    HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
    if (b == nullptr) {
      break;
    }
    brushes.push_back(b);
  }
  for (HBRUSH b : brushes) {
    DeleteObject(b);
  }
  return static_cast<int>(brushes.size());
}

// A paint that left even one object behind would fill the process's GDI handle table within
// this many paints, and the last paint could then make no brush or pen at all.
TEST_F(OverlayPaint, NoDrawingObjectOutlivesAPaint) {
  SetHistory(1000);
  Paint();  // whatever the system makes once on a first paint exists before counting
  const int freeHandles = FreeGdiHandles();
  ASSERT_GT(freeHandles, 1000);
  for (int i = 0; i <= freeHandles; ++i) {
    PaintOverlayInto(dc_, RECT{0, 0, 1, 1});
  }
  Fill(Rgb{255, 0, 255});
  Paint();
  ExpectRegion("background after many paints", 0, 0, 10, 10, kBackground);
  ExpectRegion("confirm button after many paints", 448, 30, 488, 50, kConfirm);
  ExpectRegion("cancel button after many paints", 494, 30, 534, 50, kCancel);
  EXPECT_EQ(Pixel(106, kMidY - 58), kOuterLayer);
  EXPECT_EQ(Pixel(106, kMidY - 5), kFill);
  EXPECT_EQ(Pixel(109, kMidY - 5), kStroke);
  EXPECT_EQ(Pixel(300, kMidY), kCentreLine);
  EXPECT_GE(FreeGdiHandles(), freeHandles) << "the paints left objects behind";
}

}  // namespace
