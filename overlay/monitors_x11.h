#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "overlay/monitor_placement.h"

// Whether the server has RandR 1.5's monitors, which the calls below need. Selects the screen
// and output changes on the root window when it has.
bool SelectMonitorChanges(Display* display, Window root);

// The monitors that RandR lists for the root window's screen, the primary one marked; none
// when the server has no RandR 1.5.
std::vector<MonitorArea> QueryMonitors(Display* display, Window root);

// Whether the event is one of RandR's; brings Xlib's idea of the screen's size up to date.
bool IsMonitorChange(XEvent* event);
