#pragma once

#include <string>

// Which monitor the overlay goes to: the primary one, or the one under the mouse pointer.
enum class OverlayMonitor { Primary, Cursor };

// What the parent chose for the overlay: where it goes and the words it shows, in UTF-8.
struct OverlayOptions {
  bool shown = true;  // false: no window to see
  OverlayMonitor monitor = OverlayMonitor::Primary;
  std::string title = "Orlenda";
  std::string status = "Recording";
  std::string pausedStatus = "Paused";
};

// What the overlay tells its creator, each on the main thread inside PumpWindowMessages;
// a null one is not called.
struct OverlayCallbacks {
  void (*action)(const char* name) = nullptr;  // the first click on a button: "STOP", "CANCEL"
  void (*closeRequested)() = nullptr;  // WM_CLOSE, or WM_DELETE_WINDOW under X11: end as STOP
  void (*sessionEnding)() = nullptr;   // Windows: the process ends once this returns
};

// The second label's text: the paused status while paused, the status otherwise.
const std::string& OverlayStatusText(const OverlayOptions& options, bool paused);
