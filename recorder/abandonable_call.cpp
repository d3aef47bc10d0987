/*
 * Runs a body on a detached thread that shares an AbandonableCall record with its caller, so that
 * the caller can wait for stages until a deadline and then give up. Every change to `reached` and
 * `abandoned` is made under the record's mutex and followed by a notify on `changed`. The
 * `leftBehind` counter rises once when a call is abandoned before it returns, and falls once when
 * that call then returns.
 */
#include "recorder/abandonable_call.h"

#include <system_error>
#include <thread>
#include <utility>

#include "recorder/platform.h"

namespace {

// Under the call's lock.
void MarkReturned(AbandonableCall& call) {
  call.reached = kCallReturned;
  // Only an abandoned call was counted, so only an abandoned call is uncounted.
  if (call.abandoned && call.leftBehind != nullptr) {
    call.leftBehind->fetch_sub(1);
  }
}

void Run(std::shared_ptr<AbandonableCall> call, std::function<void(AbandonableCall&)> body) {
  KeepStopSignalsFromThisThread();  // the main thread takes them
  body(*call);
  body = nullptr;  // what it holds goes before the caller hears of the return
  {
    std::lock_guard<std::mutex> lock(call->mutex);
    // HandOverUnlessAbandoned may already have marked the return; checking again keeps the counter
    // from being lowered twice.
    if (call->reached != kCallReturned) {
      MarkReturned(*call);
    }
  }
  call->changed.notify_all();
}

}  // namespace

bool StartAbandonableCall(const std::shared_ptr<AbandonableCall>& call,
                          std::function<void(AbandonableCall&)> body,
                          std::atomic<int>* leftBehind) {
  call->leftBehind = leftBehind;
  try {
    // The thread holds its own shared_ptr, which keeps the record alive after the caller lets go
    // of it.
    std::thread(Run, call, std::move(body)).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void ReachStage(AbandonableCall& call, int stage) {
  {
    std::lock_guard<std::mutex> lock(call.mutex);
    call.reached = stage;
  }
  call.changed.notify_all();
}

bool HandOverUnlessAbandoned(AbandonableCall& call, const std::function<void()>& handOver) {
  {
    std::lock_guard<std::mutex> lock(call.mutex);
    if (call.abandoned) {
      return false;
    }
    // Running under the lock means AbandonCall cannot come in between: either the caller sees the
    // return, or the body sees the abandonment.
    handOver();
    MarkReturned(call);
  }
  call.changed.notify_all();
  return true;
}

bool WaitForStage(AbandonableCall& call, int stage, CallDeadline deadline) {
  std::unique_lock<std::mutex> lock(call.mutex);
  return call.changed.wait_until(lock, deadline, [&] { return call.reached >= stage; });
}

bool StageReached(AbandonableCall& call, int stage) {
  std::lock_guard<std::mutex> lock(call.mutex);
  return call.reached >= stage;
}

bool AbandonCall(AbandonableCall& call) {
  std::lock_guard<std::mutex> lock(call.mutex);
  if (call.reached == kCallReturned) {
    return true;
  }
  // A second AbandonCall does not count the call again.
  if (!call.abandoned && call.leftBehind != nullptr) {
    call.leftBehind->fetch_add(1);
  }
  call.abandoned = true;
  return false;
}
