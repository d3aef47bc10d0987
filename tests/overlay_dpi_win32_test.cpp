// The overlay window's answer to a change of DPI, as when it is dragged to a monitor of another
// scale or its monitor's scale changes. Wine has no such monitors, so the test sends the two
// messages as Windows does. Needs a display for the window; skipped without one.
#include <windows.h>

#include <gtest/gtest.h>

#include "overlay/label_font_win32.h"
#include "overlay/overlay.h"
#include "overlay/overlay_state.h"

namespace {

int FontHeight(void* font) {
  LOGFONTW info = {};
  if (GetObjectW(static_cast<HFONT>(font), sizeof(info), &info) != sizeof(info)) {
    return 0;
  }
  return info.lfHeight;
}

void ExpectWindowRect(HWND window, const RECT& expected) {
  RECT actual = {};
  GetWindowRect(window, &actual);
  EXPECT_EQ(actual.left, expected.left);
  EXPECT_EQ(actual.top, expected.top);
  EXPECT_EQ(actual.right, expected.right);
  EXPECT_EQ(actual.bottom, expected.bottom);
}

class OverlayDpiChange : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CreateOverlay()) {
      DestroyOverlay();
      GTEST_SKIP() << "no display: the window could not be made";
    }
    window_ = static_cast<HWND>(gOverlayState.overlayWindow);
  }

  void TearDown() override {
    DestroyOverlay();
    gOverlayState.actionTaken.store(false);
  }

  HWND window_ = nullptr;
};

TEST_F(OverlayDpiChange, AsksForItsOwnScaledSize) {
  const struct {
    WPARAM dpi;
    LONG width;
    LONG height;
  } cases[] = {{120, 675, 188}, {144, 810, 225}, {192, 1080, 300}, {96, 540, 150}};
  for (const auto& c : cases) {
    SIZE size = {1, 1};
    EXPECT_EQ(SendMessageW(window_, WM_GETDPISCALEDSIZE, c.dpi, reinterpret_cast<LPARAM>(&size)),
              TRUE);
    EXPECT_EQ(size.cx, c.width) << c.dpi;
    EXPECT_EQ(size.cy, c.height) << c.dpi;
  }
}

// The label font is made anew for the DPI: its scaled height (-15 at 96 DPI, -23 at 144), or
// a smaller one where the system's face would cut a default text (Wine's stand-in does).
void ExpectLabelFontFor(int32_t dpi, void* font) {
  HFONT made = MakeLabelFont(dpi);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(FontHeight(font), FontHeight(made)) << dpi;
  EXPECT_LE(-FontHeight(font), (dpi * 15 + 48) / 96) << dpi;
  EXPECT_GE(-FontHeight(font), (dpi * 15 + 48) / 96 * 3 / 4) << dpi;
  DeleteObject(made);
}

TEST_F(OverlayDpiChange, TakesTheSuggestedRectangleAndLaysItselfOutAnew) {
  ASSERT_EQ(gOverlayState.dpi, 96) << "the test executable declares no DPI awareness";
  RECT before = {};
  GetWindowRect(window_, &before);
  void* fontsBefore[] = {gOverlayState.labelFont, gOverlayState.glyphFont};

  const RECT suggested = {1083, 788, 1893, 1013};  // 810 x 225
  EXPECT_EQ(SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(144, 144),
                         reinterpret_cast<LPARAM>(&suggested)),
            0);
  ExpectWindowRect(window_, suggested);
  EXPECT_EQ(gOverlayState.dpi, 144);
  ExpectLabelFontFor(144, gOverlayState.labelFont);
  EXPECT_EQ(FontHeight(gOverlayState.glyphFont), -35);
  for (void* font : fontsBefore) {
    EXPECT_EQ(GetObjectType(static_cast<HGDIOBJ>(font)), 0u) << "the old fonts are deleted";
  }

  // Left of where the unscaled layout puts the confirm button in this width (718), inside the
  // scaled one (672 to 731).
  SendMessageW(window_, WM_LBUTTONUP, 0, MAKELPARAM(690, 150));
  EXPECT_TRUE(gOverlayState.actionTaken.load()) << "the hit test follows the new DPI";

  SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&before));
  ExpectWindowRect(window_, before);
  EXPECT_EQ(gOverlayState.dpi, 96);
  ExpectLabelFontFor(96, gOverlayState.labelFont);
  EXPECT_EQ(FontHeight(gOverlayState.glyphFont), -23);
}

}  // namespace
