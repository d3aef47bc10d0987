#include "recorder/tick_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

typedef std::chrono::steady_clock Clock;

// The wake is kept for the rest of the process, so the unwoken wait comes first.
TEST(TickWait, AWaitLastsItsTickUnlessWokenAndAWakeEndsItAndEveryLaterOne) {
  ASSERT_TRUE(OpenTickWake());
  Clock::time_point start = Clock::now();
  EXPECT_FALSE(WaitForTick(std::chrono::milliseconds(60)));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(60)) << "the tick ended early";

  // A wake from another thread ends a long wait, well before its end.
  std::thread waker([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    WakeTick();
  });
  start = Clock::now();
  EXPECT_TRUE(WaitForTick(std::chrono::seconds(30)));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  waker.join();

  start = Clock::now();
  EXPECT_TRUE(WaitForTick(std::chrono::seconds(30))) << "the wake was not kept";
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
