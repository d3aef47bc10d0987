/*
 * Tests the gate that audio callbacks pass through around each write to the bridge. Entering
 * raises callbacksInside and leaving lowers it. Closing refuses new entries, then waits until the
 * deadline for the count to reach zero. CloseCaptureGate returns true only when none is left
 * inside. A false return still leaves the gate closed, and only OpenCaptureGate lets callbacks in
 * again.
 */
#include "capture/capture_gate.h"

#include "capture/capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::chrono::steady_clock::time_point After(int milliseconds) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

TEST(CaptureGate, NoCallbackGetsInOnceItIsClosed) {
  CaptureBridge bridge;
  InitCaptureBridge(bridge, nullptr, 0);
  ASSERT_TRUE(EnterCaptureGate(bridge));
  LeaveCaptureGate(bridge);
  EXPECT_TRUE(CloseCaptureGate(bridge, After(1000)));
  EXPECT_FALSE(EnterCaptureGate(bridge));
  EXPECT_EQ(bridge.callbacksInside.load(), 0) << "a refused callback leaves no count behind";
  OpenCaptureGate(bridge);
  EXPECT_TRUE(EnterCaptureGate(bridge));
  LeaveCaptureGate(bridge);
}

TEST(CaptureGate, ClosingWaitsForTheCallbackInside) {
  CaptureBridge bridge;
  InitCaptureBridge(bridge, nullptr, 0);
  ASSERT_TRUE(EnterCaptureGate(bridge));
  std::atomic<bool> closed(false);
  std::atomic<bool> handedOver(false);
  std::thread closer([&] {
    handedOver.store(CloseCaptureGate(bridge, After(60000)));
    closed.store(true);
  });
  // 100 ms is ample for a close that ignored the callback inside to have returned.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(closed.load()) << "the ring was handed over while a block was being written";
  LeaveCaptureGate(bridge);
  closer.join();
  EXPECT_TRUE(closed.load());
  EXPECT_TRUE(handedOver.load()) << "the write returned well before the deadline";
}

TEST(CaptureGate, ACallbackThatNeverLeavesIsGivenUpAtTheDeadline) {
  // An audio thread stuck inside its callback: the shut-down goes on without it.
  CaptureBridge bridge;
  InitCaptureBridge(bridge, nullptr, 0);
  ASSERT_TRUE(EnterCaptureGate(bridge));
  // A callback is still inside at the 50 ms deadline, so the close gives up.
  EXPECT_FALSE(CloseCaptureGate(bridge, After(50))) << "a callback inside was not seen";
  EXPECT_FALSE(EnterCaptureGate(bridge)) << "the gate is closed all the same";
  LeaveCaptureGate(bridge);  // it leaves at last
  // With the count back at zero, a deadline already past still succeeds.
  EXPECT_TRUE(CloseCaptureGate(bridge, After(0)));
}

TEST(CaptureGate, ACallbackRacingTheCloseNeverWritesAfterIt) {
  // A callback thread that enters and leaves as fast as it can: once the close has returned,
  // no entry may succeed.
  for (int round = 0; round < 200; ++round) {
    CaptureBridge bridge;
    InitCaptureBridge(bridge, nullptr, 0);
    std::atomic<bool> handedOver(false);
    std::atomic<int> lateEntries(0);
    std::atomic<bool> stop(false);
    std::thread callback([&] {
      while (!stop.load()) {
        if (EnterCaptureGate(bridge)) {
          if (handedOver.load()) {
            lateEntries.fetch_add(1);
          }
          LeaveCaptureGate(bridge);
        }
      }
    });
    std::this_thread::yield();
    ASSERT_TRUE(CloseCaptureGate(bridge, After(60000)));
    handedOver.store(true);
    // Gives the callback thread many more attempts at entering once the close is done.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    stop.store(true);
    callback.join();
    ASSERT_EQ(lateEntries.load(), 0) << "round " << round;
  }
}

}  // namespace
