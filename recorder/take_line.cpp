/*
 * Builds the TAKE line from a take's figures. Frame counts become seconds through kTakeRate, and
 * the peak is converted from thousandths. The optional keys appear only when their figure is
 * non-negative.
 */
#include "recorder/take_line.h"

#include <cstdio>

#include "recorder/json_text.h"

std::string FormatTakeLine(const TakeFigures& figures) {
  std::string speech = "null";
  // Bounds are written only for a known start (non-negative) with an end no earlier than it. Any
  // other pair leaves "speech" as null.
  if (figures.speechStart >= 0 && figures.speechEnd >= figures.speechStart) {
    char bounds[64];
    std::snprintf(bounds, sizeof bounds, "[%.3f, %.3f]",
                  static_cast<double>(figures.speechStart) / kTakeRate,
                  static_cast<double>(figures.speechEnd) / kTakeRate);
    speech = bounds;
  }
  JsonObjectText object;
  AddJsonSeconds(object, "seconds", static_cast<double>(figures.frames) / kTakeRate);
  // A peakLevel of 500 gives 0.500.
  AddJsonSeconds(object, "peak", figures.peakLevel / 1000.0);
  AddJsonUnsigned(object, "clipped", figures.clipped);
  AddJsonBool(object, "silent", figures.silent);
  AddJsonUnsigned(object, "gaps", figures.gaps);
  AddJsonValue(object, "speech", speech);
  AddJsonSeconds(object, "paused", figures.pausedSeconds);
  // A negative prerollFrames or streamDropped leaves its key out of the line.
  if (figures.prerollFrames >= 0) {
    AddJsonSeconds(object, "preroll", static_cast<double>(figures.prerollFrames) / kTakeRate);
  }
  if (figures.streamDropped >= 0) {
    AddJsonInteger(object, "streamDropped", figures.streamDropped);
  }
  return "TAKE " + JsonObjectDone(object) + "\n";
}
