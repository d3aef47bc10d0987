#pragma once

#include "overlay/overlay_options.h"

// The recording overlay, created, pumped, repainted and destroyed on the main thread.

// Registers the window class, makes the fonts, creates, shows and paints the window, placed
// and labelled as the options say; clicks and close requests reach `callbacks`. Returns false
// when there is no window; the caller records on without it. Asked for no window to see, it
// makes none (false), except on Windows: there a hidden one (true) hears of the end of the
// session, so that the file is complete by then.
bool CreateOverlay(const OverlayOptions& options = OverlayOptions(),
                   const OverlayCallbacks& callbacks = OverlayCallbacks());

// Destroys the window and fonts that exist and unregisters the class; safe after any
// outcome of CreateOverlay.
void DestroyOverlay();

// Dispatches every window message waiting in the calling thread's queue, without waiting.
void PumpWindowMessages();

// Marks the overlay's whole client area for repainting, without erasing; nothing when
// there is no window.
void RequestOverlayRepaint();
