#pragma once

#include <cstdint>

#include "capture/capture_ring.h"

// The frames that a take lost because its file's writer fell a whole ring behind (a disk that
// stalled for longer than the ring holds): each run of them is a gap in the file, and the
// first one is said once in a WARNING (under protocol 2). Main thread only.
struct RingDropNotice {
  uint64_t runsBefore = 0;  // the ring's drop runs when the take began
  bool reported = false;
};

void BeginRingDropNotice(RingDropNotice& notice, const CaptureRing& ring);

// Writes the WARNING the first time the ring has dropped frames of this take.
void ReportRingDropOnce(RingDropNotice& notice, const CaptureRing& ring);

// The gaps that the ring's drops left in this take's file.
uint32_t RingDropGaps(const RingDropNotice& notice, const CaptureRing& ring);
