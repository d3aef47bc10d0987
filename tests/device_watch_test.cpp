#include "capture/device_watch.h"

#include <gtest/gtest.h>

#include <vector>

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

// A driver that sleeps until NextDeviceLook must miss nothing: a look just before that time
// changes nothing, and the look at it does what is due then.
struct NextLookCase {
  std::vector<Look> history;
  uint64_t framesAtLook;  // the frame count at the look at NextDeviceLook
  WatchStep due;          // what that look does
  const char* why;
};

TEST(DeviceWatch, TheNextLookIsWhenSomethingIsDue) {
  const NextLookCase cases[] = {
      {{}, 0, WatchStep::Lost, "a device that never delivered"},
      {{{0.05, 400, WatchStep::None, false}, {0.9, 800, WatchStep::None, false}},
       800,
       WatchStep::Lost,
       "a device that stopped after its last block"},
      {{{1.0, 0, WatchStep::Lost, false}}, 0, WatchStep::Reopen, "lost, its reopen failed"},
      {{{1.0, 0, WatchStep::Lost, true}},
       160,
       WatchStep::Back,
       "lost and reopened: its first block is noticed at the attempts' pace"},
      {{{1.0, 0, WatchStep::Lost, false}, {1.2, 400, WatchStep::Back, false}},
       400,
       WatchStep::Lost,
       "back, then gone again"},
  };
  for (const NextLookCase& c : cases) {
    DeviceWatch watch;
    StartDeviceWatch(watch, 0, 0.0);
    uint64_t frames = 0;
    for (const Look& look : c.history) {
      AdvanceDeviceWatch(watch, look.frames, look.time);
      if (look.reopened) {
        NoteDeviceReopened(watch, look.time);
      }
      frames = look.frames;
    }
    const double next = NextDeviceLook(watch);
    DeviceWatch early = watch;
    EXPECT_EQ(AdvanceDeviceWatch(early, frames, next - 0.01), WatchStep::None) << c.why;
    EXPECT_EQ(AdvanceDeviceWatch(watch, c.framesAtLook, next), c.due) << c.why;
  }
}

}  // namespace
