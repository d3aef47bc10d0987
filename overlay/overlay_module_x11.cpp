// The entry point of the X11 overlay's module (see overlay_module.h).
#include "overlay/overlay.h"
#include "overlay/overlay_module.h"

extern "C" const OverlayModuleCalls* OrlendaOverlayModule() {
  static const OverlayModuleCalls calls = {CreateOverlay, DestroyOverlay, PumpWindowMessages,
                                           RequestOverlayRepaint};
  return &calls;
}
