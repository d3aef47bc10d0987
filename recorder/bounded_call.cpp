/*
 * Runs the call on an abandonable thread against a deadline taken before the start, so the
 * thread's start-up counts against the wait.
 */
#include "recorder/bounded_call.h"

#include <memory>

#include "recorder/abandonable_call.h"

bool CallWithin(void (*call)(void* context), void* context, std::chrono::milliseconds wait) {
  const CallDeadline deadline = std::chrono::steady_clock::now() + wait;
  std::shared_ptr<AbandonableCall> running = std::make_shared<AbandonableCall>();
  if (!StartAbandonableCall(running, [call, context](AbandonableCall&) { call(context); })) {
    call(context);  // no thread to spare: unbounded, rather than not at all
    return true;
  }
  if (WaitForStage(*running, kCallReturned, deadline)) {
    return true;
  }
  // Past the deadline, AbandonCall's verdict decides the result.
  return AbandonCall(*running);
}
