#include "overlay/dpi_win32.h"

#include "overlay/dpi_scale.h"

namespace {

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);

// Looked up at run time: a static import of GetDpiForWindow would stop the program from
// starting at all on a Windows that lacks it.
GetDpiForWindowFunction LoadGetDpiForWindow() {
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) {
    return nullptr;
  }
  // Through the generic function pointer type, the one that converts to any other.
  return reinterpret_cast<GetDpiForWindowFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(user32, "GetDpiForWindow")));
}

}  // namespace

int32_t SystemDpi() {
  const HDC screen = GetDC(nullptr);
  if (screen == nullptr) {
    return kBaseDpi;
  }
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kBaseDpi;
}

int32_t WindowDpi(HWND window) {
  static const GetDpiForWindowFunction getDpiForWindow = LoadGetDpiForWindow();
  if (getDpiForWindow != nullptr) {
    const UINT dpi = getDpiForWindow(window);
    if (dpi != 0) {  // 0: not a window
      return static_cast<int32_t>(dpi);
    }
  }
  return SystemDpi();
}
