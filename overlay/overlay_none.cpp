// Platforms without the overlay window: creation fails and the recorder runs on with
// standard input as its only control.
#include "overlay/overlay.h"

bool CreateOverlay(const OverlayOptions&, const OverlayCallbacks&) {
  return false;
}

void DestroyOverlay() {}

void PumpWindowMessages() {}

void RequestOverlayRepaint() {}
