/*
 * Compares the ring's drop-run counter with its value when the take began, warning once per take
 * when it has grown.
 */
#include "recorder/ring_drop_notice.h"

#include "recorder/parent_link.h"
#include "recorder/protocol.h"

void BeginRingDropNotice(RingDropNotice& notice, const CaptureRing& ring) {
  notice.runsBefore = ring.dropRuns.load(std::memory_order_relaxed);
  notice.reported = false;
}

void ReportRingDropOnce(RingDropNotice& notice, const CaptureRing& ring) {
  if (notice.reported || RingDropGaps(notice, ring) == 0) {
    return;
  }
  notice.reported = true;
  if (SpokenProtocolHas(ProtocolItem::DropWarning)) {
    WriteWarningLine("writing the recording fell behind; some audio is missing from the file");
  }
}

uint32_t RingDropGaps(const RingDropNotice& notice, const CaptureRing& ring) {
  // Runs since the take began: for example, 7 now against 5 before gives 2 gaps.
  return static_cast<uint32_t>(ring.dropRuns.load(std::memory_order_relaxed) - notice.runsBefore);
}
