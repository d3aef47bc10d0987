#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// A call on a thread of its own that its caller may give up on, for a step that a sound server
// or a disk that stops answering could hold for ever. The record is shared by the two threads,
// so that a thread left behind touches only what it holds itself and this record.
struct AbandonableCall {
  std::mutex mutex;
  std::condition_variable changed;
  int reached = 0;                         // the latest stage the call reported (ReachStage)
  bool abandoned = false;                  // the caller gave up on it
  std::atomic<int>* leftBehind = nullptr;  // counts it from its abandonment to its return
};

// The stage of a call that has returned, after every stage of its own.
constexpr int kCallReturned = 1 << 30;

typedef std::chrono::steady_clock::time_point CallDeadline;

// Starts `body` on a thread of its own, which leaves the stop signals to the main thread;
// the body's captures are let go of before the call counts as returned. A call given up on
// counts in `leftBehind` (if any) until it returns. False when no thread could be had: the
// body has not run, and the caller does the work itself, unbounded rather than not at all.
bool StartAbandonableCall(const std::shared_ptr<AbandonableCall>& call,
                          std::function<void(AbandonableCall&)> body,
                          std::atomic<int>* leftBehind = nullptr);

// From the call's thread: it has reached `stage` (from 1 on, in order).
void ReachStage(AbandonableCall& call, int stage);

// From the call's thread, with its result: runs `handOver` under the call's lock, and counts
// as returned, unless the caller has given up on it. False when it has: the result is the
// call's to let go of.
bool HandOverUnlessAbandoned(AbandonableCall& call, const std::function<void()>& handOver);

// Waits until the call has reached `stage`, or until `deadline`. True when it has.
bool WaitForStage(AbandonableCall& call, int stage, CallDeadline deadline);

// Whether the call has reached `stage`, without waiting.
bool StageReached(AbandonableCall& call, int stage);

// Gives up on the call unless it has returned. True when it had returned.
bool AbandonCall(AbandonableCall& call);
