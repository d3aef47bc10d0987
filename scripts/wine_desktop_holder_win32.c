/* Keeps Wine's desktop in use by a program that has the X display. Wine starts one desktop
 * for all the programs of its server, with the display of the first program that needs it,
 * and ends it a second after the last one leaves. Programs run without a display (the unit
 * tests, recorders that must not show an overlay) would otherwise start a desktop that has
 * none, and a recorder started meanwhile with the display could not make its window.
 * Exits with 1 when the desktop it joined has no display. */
#include <windows.h>

int main(void) {
  /* A hidden window: nothing appears on the screen. */
  HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, NULL, NULL,
                                GetModuleHandleW(NULL), NULL);
  if (window == NULL) {
    return 1;
  }
  Sleep(INFINITE);
  return 0;
}
