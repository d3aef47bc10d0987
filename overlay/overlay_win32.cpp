// The overlay window on Windows. Until it is built, creation fails as on other platforms,
// but the main thread's message queue is already pumped.
#include "overlay/overlay.h"

#include <windows.h>

bool CreateOverlay() {
  return false;
}

void DestroyOverlay() {}

void PumpWindowMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void RequestOverlayRepaint() {}
