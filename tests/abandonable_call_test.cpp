/*
 * Tests AbandonableCall. StartAbandonableCall runs a callable on its own thread; that callable
 * marks stages, and the caller waits for them until a deadline or gives up. The leftBehind counter
 * holds the calls given up on that have not yet returned. After the call was given up on,
 * HandOverUnlessAbandoned returns false.
 */
#include "recorder/abandonable_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// A deadline that many milliseconds from now on the steady clock, the clock the waits use.
CallDeadline In(int milliseconds) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

// Polls every millisecond; the worker hangs here until the test sets the flag.
void WaitFor(const std::atomic<bool>& flag) {
  while (!flag.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// A call that hangs after its first stage is given up on; it counts as left behind until it
// returns, its result is then its own, and what it held is gone before its return is heard of.
TEST(AbandonableCall, OneGivenUpOnCountsUntilItReturnsAndKeepsItsResult) {
  std::atomic<int> leftBehind(0);
  std::atomic<bool> goOn(false);
  std::atomic<bool> handedOver(true);
  std::shared_ptr<int> held = std::make_shared<int>(1);
  const std::weak_ptr<int> watched = held;
  std::shared_ptr<AbandonableCall> call = std::make_shared<AbandonableCall>();
  ASSERT_TRUE(StartAbandonableCall(
      call,
      [held, &goOn, &handedOver](AbandonableCall& self) {
        ReachStage(self, 1);
        WaitFor(goOn);
        handedOver.store(HandOverUnlessAbandoned(self, [] {}));
      },
      &leftBehind));
  // The lambda's copy is now the only owner, so `watched` expiring shows that the callable was
  // destroyed by the time the return was seen.
  held.reset();
  EXPECT_TRUE(WaitForStage(*call, 1, In(5000)));
  // No return within 50 ms: the call is stuck in WaitFor, which makes the next line a real
  // give-up.
  EXPECT_FALSE(WaitForStage(*call, kCallReturned, In(50)));
  // False because the call has not returned; the second give-up leaves the count at one, not two.
  EXPECT_FALSE(AbandonCall(*call));
  EXPECT_FALSE(AbandonCall(*call)) << "given up on twice is still one left behind";
  EXPECT_EQ(leftBehind.load(), 1);
  goOn.store(true);
  EXPECT_TRUE(WaitForStage(*call, kCallReturned, In(5000)));
  EXPECT_EQ(leftBehind.load(), 0);
  EXPECT_FALSE(handedOver.load());
  EXPECT_TRUE(watched.expired());
}

TEST(AbandonableCall, OneThatReturnsInTimeHandsOverItsResult) {
  std::atomic<int> leftBehind(0);
  int result = 0;
  std::shared_ptr<AbandonableCall> call = std::make_shared<AbandonableCall>();
  ASSERT_TRUE(StartAbandonableCall(
      call,
      [&result](AbandonableCall& self) { HandOverUnlessAbandoned(self, [&] { result = 7; }); },
      &leftBehind));
  ASSERT_TRUE(WaitForStage(*call, kCallReturned, In(5000)));
  // True once the call has returned, and the counter was never raised.
  EXPECT_TRUE(AbandonCall(*call)) << "a call that returned is not left behind";
  EXPECT_EQ(leftBehind.load(), 0);
  std::lock_guard<std::mutex> lock(call->mutex);
  EXPECT_EQ(result, 7);
}

}  // namespace
