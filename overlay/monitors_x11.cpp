/*
 * Reads the monitors from RandR 1.5 and recognises its change events. SelectMonitorChanges must
 * succeed first, because it stores the extension's event base; until then IsMonitorChange answers
 * false to every event.
 */
#include "overlay/monitors_x11.h"

#include <X11/extensions/Xrandr.h>

namespace {

bool HasMonitors(Display* display, int* eventBase) {
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  // For example, version 1.4 fails, while 1.5 and 2.0 pass.
  return XRRQueryExtension(display, eventBase, &errorBase) &&
         XRRQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 5));
}

int gEventBase = -1;

}  // namespace

bool SelectMonitorChanges(Display* display, Window root) {
  int eventBase = 0;
  if (!HasMonitors(display, &eventBase)) {
    return false;
  }
  gEventBase = eventBase;
  XRRSelectInput(display, root,
                 RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  return true;
}

std::vector<MonitorArea> QueryMonitors(Display* display, Window root) {
  std::vector<MonitorArea> monitors;
  int eventBase = 0;
  if (!HasMonitors(display, &eventBase)) {
    return monitors;
  }
  int count = 0;
  // True asks for the active monitors.
  XRRMonitorInfo* info = XRRGetMonitors(display, root, True, &count);
  if (info == nullptr) {
    return monitors;
  }
  for (int i = 0; i < count; ++i) {
    // Monitors with no extent are left out, so an empty rectangle never reaches ChooseOverlayArea.
    if (info[i].width <= 0 || info[i].height <= 0) {
      continue;
    }
    // Right and bottom are exclusive: x 1920 with width 1280 gives right 3200.
    monitors.push_back(MonitorArea{
        OverlayRect{info[i].x, info[i].y, info[i].x + info[i].width, info[i].y + info[i].height},
        info[i].primary != 0});
  }
  XRRFreeMonitors(info);
  return monitors;
}

bool IsMonitorChange(XEvent* event) {
  if (gEventBase < 0) {
    return false;
  }
  // A screen change also updates Xlib's screen size, while RRNotify carries the CRTC and output
  // changes selected above.
  if (event->type == gEventBase + RRScreenChangeNotify) {
    XRRUpdateConfiguration(event);
    return true;
  }
  return event->type == gEventBase + RRNotify;
}
