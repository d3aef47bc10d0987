// The overlay window on Windows: a topmost popup tool window that is never activated, so
// the keyboard focus stays in the application the user is dictating into.
#include "overlay/overlay.h"

#include <windows.h>

#include <string>

#include "overlay/dpi_win32.h"
#include "overlay/label_font_win32.h"
#include "overlay/label_text.h"
#include "overlay/overlay_layout.h"
#include "text/path_text_win32.h"
#include "overlay/overlay_paint_win32.h"
#include "overlay/overlay_state.h"

namespace {

const wchar_t kClassName[] = L"OrlendaRecordingOverlay";

HWND OverlayWindow() {
  return static_cast<HWND>(gOverlayState.overlayWindow);
}

OverlayRect ToOverlayRect(const RECT& rect) {
  return OverlayRect{rect.left, rect.top, rect.right, rect.bottom};
}

OverlayRect WorkAreaOf(HMONITOR monitor) {
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) {
    return ToOverlayRect(info.rcWork);
  }
  return OverlayRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// The primary monitor's work area, which leaves out the taskbar and docked bars.
OverlayRect PrimaryWorkArea() {
  RECT workArea = {};
  const bool known = SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0) != FALSE;
  return ChooseWorkArea(known, ToOverlayRect(workArea), GetSystemMetrics(SM_CXSCREEN),
                        GetSystemMetrics(SM_CYSCREEN));
}

// The work area to create the window in: the primary monitor's, or that of the monitor under
// the mouse pointer.
OverlayRect StartWorkArea(OverlayMonitor monitor) {
  POINT pointer = {};
  if (monitor == OverlayMonitor::Cursor && GetCursorPos(&pointer)) {
    return WorkAreaOf(MonitorFromPoint(pointer, MONITOR_DEFAULTTOPRIMARY));
  }
  return PrimaryWorkArea();
}

// The work area to place the window in again after a change of the screens or the taskbar:
// the primary monitor's, or, placed at the pointer, that of the monitor the window is on.
OverlayRect CurrentWorkArea(HWND window) {
  if (gOverlayState.options.monitor == OverlayMonitor::Cursor) {
    return WorkAreaOf(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY));
  }
  return PrimaryWorkArea();
}

void DeleteFonts() {
  if (gOverlayState.labelFont != nullptr) {
    DeleteObject(static_cast<HFONT>(gOverlayState.labelFont));
    gOverlayState.labelFont = nullptr;
  }
  if (gOverlayState.glyphFont != nullptr) {
    DeleteObject(static_cast<HFONT>(gOverlayState.glyphFont));
    gOverlayState.glyphFont = nullptr;
  }
}

// Lays the overlay out for a DPI: the fonts are made anew at its heights, and the paint and
// the hit test scale by it from now on.
void SetOverlayDpi(int32_t dpi) {
  DeleteFonts();
  const OverlayFontHeights heights = ComputeFontHeights(dpi);
  gOverlayState.labelFont = MakeLabelFont(dpi);
  gOverlayState.glyphFont = MakeOverlayFont(heights.glyph, FW_NORMAL, L"Segoe UI Symbol");
  gOverlayState.dpi = dpi;
}

// Writes the action line for the first report only, and has the confirm button repainted grey.
void ReportAction(const char* name) {
  if (gOverlayState.actionTaken.exchange(true)) {
    return;
  }
  if (gOverlayState.callbacks.action != nullptr) {
    gOverlayState.callbacks.action(name);
  }
  RequestOverlayRepaint();
}

// Only the release decides, wherever the press was; the mouse is never captured.
void HandleButtonRelease(HWND window, LPARAM lParam) {
  if (gOverlayState.actionTaken.load()) {
    return;
  }
  RECT client;
  GetClientRect(window, &client);
  const char* action =
      HitTestButtons(ToOverlayRect(client), DecodeMousePoint(lParam), gOverlayState.dpi);
  if (action != nullptr) {
    ReportAction(action);
  }
}

// Sent before a DPI change, for the window size wanted at the new DPI: the overlay's own, so
// that moves between monitors never add up rounding errors.
LRESULT AnswerScaledSize(WPARAM newDpi, LPARAM lParam) {
  const OverlaySize size = OverlayWindowSize(static_cast<int32_t>(newDpi));
  SIZE* wanted = reinterpret_cast<SIZE*>(lParam);
  wanted->cx = size.width;
  wanted->cy = size.height;
  return TRUE;
}

// The window moved to a monitor of another scale, or its monitor's scale changed: the fonts
// and layout follow the new DPI, and the window takes the place and size that the system
// suggests for it.
void HandleDpiChange(HWND window, WPARAM wParam, LPARAM lParam) {
  SetOverlayDpi(HIWORD(wParam));
  const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
  SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
               suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(window, nullptr, FALSE);
}

// The screens or the work area changed (a resolution, a monitor added or removed, the taskbar
// moved or resized): the window goes back to its corner of the current work area.
void PlaceAgain(HWND window) {
  if (!gOverlayState.options.shown) {
    return;
  }
  const OverlayPoint corner = PlaceOverlay(CurrentWorkArea(window), gOverlayState.dpi);
  SetWindowPos(window, HWND_TOPMOST, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

LRESULT CALLBACK OverlayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      // No quit message: only the parent's command ends the recording.
      return 0;
    case WM_CLOSE:
      // What taskkill without /F sends: finish the take as STOP does. Left to
      // DefWindowProc, the window would vanish while the microphone stays live.
      if (gOverlayState.callbacks.closeRequested != nullptr) {
        gOverlayState.callbacks.closeRequested();
      }
      return 0;
    case WM_ENDSESSION:
      // The system ends the process once this returns: the file must be complete by then.
      if (wParam) {
        if (gOverlayState.callbacks.sessionEnding != nullptr) {
          gOverlayState.callbacks.sessionEnding();
        }
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      PaintOverlay(window, dc);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // the paint covers the whole client area
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_NCHITTEST:
      return HTCLIENT;  // no edge or caption to drag or size
    case WM_LBUTTONUP:
      HandleButtonRelease(window, lParam);
      return 0;
    case WM_GETDPISCALEDSIZE:
      return AnswerScaledSize(wParam, lParam);
    case WM_DPICHANGED:
      HandleDpiChange(window, wParam, lParam);
      return 0;
    case WM_DISPLAYCHANGE:
      PlaceAgain(window);
      return 0;
    case WM_SETTINGCHANGE:
      if (wParam == SPI_SETWORKAREA) {
        PlaceAgain(window);
      }
      return DefWindowProcW(window, message, wParam, lParam);
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

bool RegisterOverlayClass(HINSTANCE instance) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = 0;
  windowClass.lpfnWndProc = OverlayWindowProc;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = instance;
  windowClass.hIcon = nullptr;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = nullptr;
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = kClassName;
  windowClass.hIconSm = nullptr;
  return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// No overlay to see: a window that is never shown, untitled and not topmost, only so that the
// end of the session (WM_ENDSESSION, which reaches top-level windows alone) and WM_CLOSE
// finish the take as with the overlay.
bool CreateSessionListener(HINSTANCE instance) {
  const HWND window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kClassName, L"",
                                      WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  gOverlayState.overlayWindow = window;
  return window != nullptr;
}

}  // namespace

bool CreateOverlay(const OverlayOptions& options, const OverlayCallbacks& callbacks) {
  gOverlayState.callbacks = callbacks;
  gOverlayState.options = options;
  gOverlayState.options.title = CleanLabelText(options.title);
  gOverlayState.options.status = CleanLabelText(options.status);
  gOverlayState.options.pausedStatus = CleanLabelText(options.pausedStatus);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!RegisterOverlayClass(instance)) {
    return false;
  }
  if (!options.shown) {
    return CreateSessionListener(instance);
  }
  const OverlayRect workArea = StartWorkArea(options.monitor);
  // Made before the window, at the system DPI: its first paint, inside UpdateWindow, already
  // selects them.
  const int32_t systemDpi = SystemDpi();
  SetOverlayDpi(systemDpi);
  OverlayPlacement place = PlaceOverlayForDpi(workArea, systemDpi, 0);

  const std::wstring title = WideFromUtf8(gOverlayState.options.title);
  const HWND window =
      CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kClassName,
                      title.c_str(), WS_POPUP, place.corner.x, place.corner.y, place.size.width,
                      place.size.height, nullptr, nullptr, instance, nullptr);
  gOverlayState.overlayWindow = window;
  if (window == nullptr) {
    return false;
  }
  // The monitor's own scale wins where it differs from the system DPI, as after a change of
  // scale since sign-in. The window is still hidden.
  place = PlaceOverlayForDpi(workArea, systemDpi, WindowDpi(window));
  if (place.dpi != gOverlayState.dpi) {
    SetOverlayDpi(place.dpi);
  }
  ShowWindow(window, SW_SHOWNOACTIVATE);
  SetWindowPos(window, HWND_TOPMOST, place.corner.x, place.corner.y, place.size.width,
               place.size.height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  UpdateWindow(window);
  return true;
}

void DestroyOverlay() {
  if (gOverlayState.overlayWindow != nullptr) {
    DestroyWindow(OverlayWindow());
    gOverlayState.overlayWindow = nullptr;
  }
  DeleteFonts();
  UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
}

void PumpWindowMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void RequestOverlayRepaint() {
  if (OverlayWindow() != nullptr) {
    InvalidateRect(OverlayWindow(), nullptr, FALSE);
  }
}
