/*
 * Keeps one process-wide flag so the write-failure warning is written at most once until a session
 * resets it.
 */
#include "recorder/write_failure_notice.h"

#include "recorder/parent_link.h"

static bool gReported = false;

void ReportWriteFailureOnce(const LiveHeaderFiles& files) {
  if (!gReported && files.writeFailed.load()) {
    WriteWarningLine(
        "writing the recording failed; the file keeps the audio written before the failure");
    gReported = true;
  }
}

void ResetWriteFailureNotice() {
  gReported = false;
}
