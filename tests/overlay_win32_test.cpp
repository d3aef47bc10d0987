// The overlay's creation and teardown when the window cannot be made, as on a machine with no
// display: the recorder must go on, and the teardown must release what was made.
#include <windows.h>

#include <gtest/gtest.h>

#include "overlay/overlay.h"
#include "overlay/overlay_state.h"

namespace {

const wchar_t kClassName[] = L"OrlendaRecordingOverlay";

bool ClassRegistered() {
  WNDCLASSEXW info = {};
  info.cbSize = sizeof(info);
  return GetClassInfoExW(GetModuleHandleW(nullptr), kClassName, &info) != FALSE;
}

bool IsFont(void* handle) {
  return handle != nullptr && GetObjectType(static_cast<HGDIOBJ>(handle)) == OBJ_FONT;
}

// Runs CreateOverlay and skips the test when a display let the window be made.
bool CreateOverlayWithoutWindow() {
  if (CreateOverlay()) {
    DestroyOverlay();
    return false;
  }
  return true;
}

TEST(OverlayWithoutWindow, TeardownReleasesFontsAndClass) {
  if (!CreateOverlayWithoutWindow()) {
    GTEST_SKIP() << "a display is present, so the window could be made";
  }
  EXPECT_EQ(gOverlayState.overlayWindow, nullptr);
  void* labelFont = gOverlayState.labelFont;
  void* glyphFont = gOverlayState.glyphFont;
  EXPECT_TRUE(IsFont(labelFont));
  EXPECT_TRUE(IsFont(glyphFont));
  EXPECT_TRUE(ClassRegistered());

  DestroyOverlay();
  EXPECT_EQ(gOverlayState.labelFont, nullptr);
  EXPECT_EQ(gOverlayState.glyphFont, nullptr);
  EXPECT_FALSE(IsFont(labelFont)) << "the label font was deleted";
  EXPECT_FALSE(IsFont(glyphFont)) << "the glyph font was deleted";
  EXPECT_FALSE(ClassRegistered());

  DestroyOverlay();  // nothing left: only the quiet unregistration
  EXPECT_FALSE(ClassRegistered());
}

TEST(OverlayWithoutWindow, AClassAlreadyRegisteredIsUsedAgain) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kClassName;
  ASSERT_NE(RegisterClassExW(&windowClass), 0);

  const bool created = !CreateOverlayWithoutWindow();
  // The fonts come after the registration: their existence shows it was taken as success.
  EXPECT_TRUE(created || IsFont(gOverlayState.labelFont));
  DestroyOverlay();
  EXPECT_FALSE(ClassRegistered());
}

}  // namespace
