#include "overlay/overlay_paint_win32.h"

void PaintOverlay(HWND window, HDC dc) {
  (void)window;
  (void)dc;
}
