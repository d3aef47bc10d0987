/*
 * Routes outside stop requests to the driver's StopReason and runs the driver's session-end
 * handler. Before AttachStopRequests, or after it is given null, a request only wakes the tick
 * wait.
 */
#include "recorder/stop_request.h"

#include <atomic>

#include "recorder/tick_wait.h"

// Atomic, so a signal handler or another thread reads the target without a lock.
static std::atomic<StopReason*> gStopTarget(nullptr);
static SessionEndHandler gSessionEndHandler = nullptr;
static void* gSessionEndContext = nullptr;

void AttachStopRequests(StopReason* stopReason) {
  gStopTarget.store(stopReason);
}

void RequestStop() {
  StopReason* target = gStopTarget.load();
  if (target != nullptr) {
    SetReasonOnce(*target, StopValue::Stop);
  }
  WakeTick();
}

void SetSessionEndHandler(SessionEndHandler handler, void* context) {
  gSessionEndHandler = handler;
  gSessionEndContext = context;
}

void FinishForSessionEnd() {
  RequestStop();
  if (gSessionEndHandler != nullptr) {
    gSessionEndHandler(gSessionEndContext);
  }
}
