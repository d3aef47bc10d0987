#pragma once

#include <X11/Xlib.h>

// Bounds on the time that the overlay's calls on the X display may take: a server that
// accepts connections and then never answers (stopped, hung, a remote display gone quiet)
// must hold up neither the start nor the recording.

// Opens the display that DISPLAY names, waiting at most `milliseconds` for the server to
// answer. Returns null when it refused, is not there, or did not answer in time. A
// connection that the server completes later is left unused.
Display* OpenDisplayWithin(int milliseconds);

// Starts the watchdog of a connection's socket. Returns false when no thread could be made.
bool StartDisplayWatchdog(int connection);

// Arms the watchdog: calls that have not returned `milliseconds` from now have the socket cut,
// so that Xlib fails them as on a lost display.
void ArmDisplayWatchdog(int milliseconds);

// Disarms the watchdog until it is armed again.
void DisarmDisplayWatchdog();

// Ends the watchdog's thread; nothing when none runs.
void StopDisplayWatchdog();
