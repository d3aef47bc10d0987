#pragma once

#include <string>

#include "recorder/command_line.h"

// What the parent chose for the overlay: where it goes and the words it shows, in UTF-8.
struct OverlayOptions {
  bool shown = true;  // false: no window to see
  OverlayMonitor monitor = OverlayMonitor::Primary;
  std::string title = "Orlenda";
  std::string status = "Recording";
  std::string pausedStatus = "Paused";
};

// The overlay's options from the command line: its texts where given, the defaults elsewhere.
// A given text is kept as given, an empty one included.
OverlayOptions OverlayOptionsFromCommandLine(const CommandLine& line);

// The second label's text: the paused status while paused, the status otherwise.
const std::string& OverlayStatusText(const OverlayOptions& options, bool paused);
