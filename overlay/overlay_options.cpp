/*
 * Returns a reference into the options themselves, valid while those live.
 */
#include "overlay/overlay_options.h"

const std::string& OverlayStatusText(const OverlayOptions& options, bool paused) {
  return paused ? options.pausedStatus : options.status;
}
