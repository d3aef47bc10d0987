// The overlay's window styles, read back from a real window. Under Wine the overlay is an
// override-redirect X window whatever its styles, so no screenshot or focus test could tell
// a window that lost one of them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "overlay/overlay.h"
#include "overlay/overlay_state.h"

namespace {

// Reads the extended and plain styles once and requires each flag the overlay needs. It then
// checks that creating the overlay left some other window in the foreground.
TEST(OverlayOnDisplay, StaysOnTopAndNeverActivates) {
  // A failed creation is still torn down, since it may have left a class or fonts behind. The test
  // fails instead of skipping only when ORLENDA_REQUIRE_DISPLAY is set.
  if (!CreateOverlay()) {
    DestroyOverlay();
    if (std::getenv("ORLENDA_REQUIRE_DISPLAY") != nullptr) {
      FAIL() << "the overlay could not be created on the display";
    }
    GTEST_SKIP() << "no display";
  }
  const HWND window = static_cast<HWND>(gOverlayState.overlayWindow);
  const LONG_PTR extended = GetWindowLongPtrW(window, GWL_EXSTYLE);
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  struct {
    const char* why;
    LONG_PTR bits;
    LONG_PTR flag;
  } cases[] = {
      {"topmost: above the application the user dictates into", extended, WS_EX_TOPMOST},
      {"a tool window: no taskbar button, no Alt-Tab entry", extended, WS_EX_TOOLWINDOW},
      {"never activated: the keyboard focus stays put", extended, WS_EX_NOACTIVATE},
      {"a popup: no caption or frame", style, WS_POPUP},
      {"shown", style, WS_VISIBLE},
  };
  for (const auto& c : cases) {
    // Comparing the masked bits to the flag itself requires every bit of the flag, not just one of
    // them.
    EXPECT_EQ(c.bits & c.flag, c.flag) << c.why;
  }
  // WS_CAPTION combines WS_BORDER and WS_DLGFRAME, so a zero here rules out both.
  EXPECT_EQ(style & WS_CAPTION, 0) << "no caption to drag or activate";
  EXPECT_NE(GetForegroundWindow(), window) << "creating the overlay activated it";
  DestroyOverlay();
}

// Moves the window to (10, 20) before each message, then checks whether the handler put it back
// where creation placed it.
TEST(OverlayOnDisplay, PlacedAgainWhenTheDisplayOrTheWorkAreaChanges) {
  if (!CreateOverlay()) {
    DestroyOverlay();
    if (std::getenv("ORLENDA_REQUIRE_DISPLAY") != nullptr) {
      FAIL() << "the overlay could not be created on the display";
    }
    GTEST_SKIP() << "no display";
  }
  const HWND window = static_cast<HWND>(gOverlayState.overlayWindow);
  // The rectangle taken right after creation is the placement that every placed-again row must
  // match.
  RECT corner = {};
  GetWindowRect(window, &corner);
  const struct {
    const char* why;
    UINT message;
    WPARAM wParam;
    bool placedAgain;
  } cases[] = {
      {"a resolution changed or a monitor came or went", WM_DISPLAYCHANGE, 32, true},
      {"the taskbar moved or was resized", WM_SETTINGCHANGE, SPI_SETWORKAREA, true},
      {"another setting changed", WM_SETTINGCHANGE, SPI_SETMOUSESPEED, false},
  };
  for (const auto& c : cases) {
    // SWP_NOSIZE keeps the width, so only the position shows whether the window was placed again.
    // SWP_NOACTIVATE keeps the move itself from activating the overlay.
    SetWindowPos(window, nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // SendMessageW runs the window procedure before returning, so the rectangle read next already
    // reflects its answer.
    SendMessageW(window, c.message, c.wParam, 0);
    RECT now = {};
    GetWindowRect(window, &now);
    if (c.placedAgain) {
      EXPECT_EQ(now.left, corner.left) << c.why;
      EXPECT_EQ(now.top, corner.top) << c.why;
      EXPECT_EQ(now.right - now.left, corner.right - corner.left) << c.why;
    } else {
      // An unrelated setting must leave the moved window where it was put.
      EXPECT_EQ(now.left, 10) << c.why;
      EXPECT_EQ(now.top, 20) << c.why;
    }
  }
  DestroyOverlay();
}

}  // namespace
