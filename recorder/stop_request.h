#pragma once

#include "recorder/stop_reason.h"

// Requests to end the recording that come from outside the protocol: signals, console
// control events, the overlay's close and session-end messages. Each ends the recording as
// STOP does, unless a reason is already set.

// The driver's reason, which every later request sets; null ends the requests.
void AttachStopRequests(StopReason* stopReason);

// Sets Stop unless a reason is set, and wakes the main loop's wait. Safe in a signal handler
// and from any thread.
void RequestStop();

// The system is about to end the process (the user's session ends): the handler, which the
// driver sets, must leave the file complete before it returns. Main thread only.
typedef void (*SessionEndHandler)(void* context);
void SetSessionEndHandler(SessionEndHandler handler, void* context);
void FinishForSessionEnd();
