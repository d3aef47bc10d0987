#include "capture/capture_gate.h"

#include "capture/capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(CaptureGate, NoCallbackGetsInOnceItIsClosed) {
  CaptureBridge bridge;
  InitCaptureBridge(bridge, nullptr, 0);
  ASSERT_TRUE(EnterCaptureGate(bridge));
  LeaveCaptureGate(bridge);
  CloseCaptureGate(bridge);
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
  std::thread closer([&] {
    CloseCaptureGate(bridge);
    closed.store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(closed.load()) << "the encoder was handed over while a block was being written";
  LeaveCaptureGate(bridge);
  closer.join();
  EXPECT_TRUE(closed.load());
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
    CloseCaptureGate(bridge);
    handedOver.store(true);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    stop.store(true);
    callback.join();
    ASSERT_EQ(lateEntries.load(), 0) << "round " << round;
  }
}

}  // namespace
