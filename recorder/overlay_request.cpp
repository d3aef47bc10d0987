/*
 * Copies the overlay's settings from the parsed command line. Each text replaces its default only
 * when its has-flag is set.
 */
#include "recorder/overlay_request.h"

OverlayOptions OverlayOptionsFromCommandLine(const CommandLine& line) {
  OverlayOptions options;
  options.shown = !line.noOverlay;
  options.monitor = line.overlayMonitor;
  if (line.hasTitle) {
    options.title = line.title;
  }
  if (line.hasStatus) {
    options.status = line.status;
  }
  if (line.hasPausedStatus) {
    options.pausedStatus = line.pausedStatus;
  }
  return options;
}
