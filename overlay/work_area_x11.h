#pragma once

#include <cstdint>

#include "overlay/overlay_layout.h"

// The work area of the current desktop from the root window's _NET_WORKAREA, which holds
// x, y, width and height for each desktop in turn. `values` are the property's 32-bit
// cardinals as Xlib returns them (one long each), `count` how many there are, and `desktop`
// the root's _NET_CURRENT_DESKTOP (negative when it has none). A window manager that
// publishes fewer areas than desktops gets its first one. Returns false, leaving `area`
// alone, when no complete, non-empty area is there.
bool WorkAreaForDesktop(const long* values, unsigned long count, long desktop, OverlayRect* area);
