#pragma once

#include "capture/live_header.h"

// Writes the write-failure WARNING the first time it finds `files` showing a failed write,
// and never again in the run. The main loop asks at every tick, and the shut-down once more
// after the device and the encoder are closed: a failure in the last tick, or in the final
// flush and close, is reported too. Main thread only.
void ReportWriteFailureOnce(const LiveHeaderFiles& files);

// A session's next take reports its own failure.
void ResetWriteFailureNotice();
