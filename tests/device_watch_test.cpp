#include "capture/device_watch.h"

#include <gtest/gtest.h>

namespace {

// One look at the watch: at `time`, the frame count is `frames`, and the driver does `step`.
struct Look {
  double time;
  uint64_t frames;
  WatchStep step;
  bool reopened;  // the driver opened a device after this look
};

void Play(const std::vector<Look>& looks, int losses, const char* why) {
  DeviceWatch watch;
  StartDeviceWatch(watch, 0, 0.0);
  for (const Look& look : looks) {
    EXPECT_EQ(AdvanceDeviceWatch(watch, look.frames, look.time), look.step)
        << why << ", at " << look.time;
    if (look.reopened) {
      NoteDeviceReopened(watch, look.time);
    }
  }
  EXPECT_EQ(watch.deviceLosses, losses) << why;
}

TEST(DeviceWatch, FramesFlowing) {
  Play({{0.05, 400, WatchStep::None, false},
        {0.9, 800, WatchStep::None, false},
        {1.85, 1200, WatchStep::None, false},
        {2.8, 1200, WatchStep::None, false}},  // 0.95 s without a block is no loss yet
       0, "blocks less than a second apart");
}

TEST(DeviceWatch, ALossWarnsOnceThenReopensTwiceASecond) {
  Play({{0.5, 400, WatchStep::None, false},
        {1.45, 400, WatchStep::None, false},
        {1.5, 400, WatchStep::Lost, false},  // the warning, and the first attempt fails
        {1.7, 400, WatchStep::None, false},
        {2.0, 400, WatchStep::Reopen, false},
        {2.3, 400, WatchStep::None, false},
        {2.5, 400, WatchStep::Reopen, false},
        {9.0, 400, WatchStep::Reopen, false},
        {9.1, 400, WatchStep::None, false}},
       1, "a device that stays gone");
}

TEST(DeviceWatch, AReopenedDeviceGetsTimeForItsFirstBlock) {
  Play({{1.0, 0, WatchStep::Lost, true},
        {1.5, 0, WatchStep::None, false},
        {2.9, 0, WatchStep::None, false},
        {3.0, 0, WatchStep::Reopen, false},  // it never delivered: try again
        {3.5, 0, WatchStep::Reopen, true},
        {4.0, 0, WatchStep::None, false},
        {4.2, 160, WatchStep::Back, false}},
       1, "a slow device");
}

TEST(DeviceWatch, EachLossIsCountedOnce) {
  Play({{1.0, 0, WatchStep::Lost, false},
        {1.2, 400, WatchStep::Back, false},  // it came back by itself
        {2.1, 800, WatchStep::None, false},
        {3.0, 800, WatchStep::None, false},
        {3.1, 800, WatchStep::Lost, true},
        {3.3, 1200, WatchStep::Back, false},
        {4.0, 1600, WatchStep::None, false}},
       2, "two losses");
}

TEST(DeviceWatch, ABlockStuckInItsWriteIsNoLoss) {
  // The frame count stands still while a disk that does not answer holds the capture thread in
  // a block's write: the microphone has not stopped.
  struct Row {
    double time;
    uint64_t frames;
    bool inWrite;  // the capture gate has a callback inside at this look
    WatchStep step;
  };
  const Row rows[] = {
      {0.5, 400, false, WatchStep::None},
      {1.0, 400, true, WatchStep::None},
      {2.5, 400, true, WatchStep::None},
      {4.0, 400, true, WatchStep::None},    // three seconds in the write
      {4.05, 800, false, WatchStep::None},  // it returned: no Back, so no new DEVICE line
      {5.0, 800, false, WatchStep::None},
      {5.1, 800, false, WatchStep::Lost},  // then the device itself stops: that is a loss
  };
  DeviceWatch watch;
  StartDeviceWatch(watch, 0, 0.0);
  for (const Row& row : rows) {
    if (row.inWrite) {
      NoteBlockInWrite(watch, row.time);
    }
    EXPECT_EQ(AdvanceDeviceWatch(watch, row.frames, row.time), row.step) << "at " << row.time;
  }
  EXPECT_EQ(watch.deviceLosses, 1);
}

}  // namespace
