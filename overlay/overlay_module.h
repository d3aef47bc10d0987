#pragma once

#include "overlay/overlay_options.h"

// The X11 overlay lives in a module of its own, loaded only when a run shows an overlay on a
// display: the X libraries, fontconfig, FreeType, HarfBuzz and FriBidi (and GLib under
// HarfBuzz) are then mapped and relocated only by runs that draw with them. The module
// shares the executable's overlay state (gOverlayState), which the executable exports.
struct OverlayModuleCalls {
  bool (*create)(const OverlayOptions& options, const OverlayCallbacks& callbacks);
  void (*destroy)();
  void (*pump)();
  void (*repaint)();
};

// The module's file, looked for beside the executable, then in ../lib/orlenda-recorder/.
#define ORLENDA_OVERLAY_MODULE_FILE "orlenda-overlay-x11.so"

// The one symbol the module exports: its calls.
#define ORLENDA_OVERLAY_MODULE_ENTRY "OrlendaOverlayModule"
extern "C" const OverlayModuleCalls* OrlendaOverlayModule();
