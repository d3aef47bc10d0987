/*
 * Tests the level hand-off from capture to overlay. The capture side stores its latest level in
 * the bridge's pendingLevel. Each tick, AdvanceLevelMeter takes that level and leaves zero behind,
 * and AddOverlayLevel clamps it to 0..1000, sets currentLevel and, unless the overlay is paused,
 * shifts it into a 64-entry history whose newest entry is at index 63.
 */
#include "capture/level_meter.h"

#include "capture/capture.h"
#include "overlay/overlay_state.h"

#include <gtest/gtest.h>

namespace {

// A fresh process-wide state, as at program start.
struct Meter {
  CaptureBridge bridge;
  OverlayState overlay{};
  Meter() {
    InitCaptureBridge(bridge, nullptr, 0);
  }
  // One tick as the driver makes it: the meter's level, handed to the overlay.
  int32_t Tick() {
    const int32_t taken = AdvanceLevelMeter(bridge);
    AddOverlayLevel(overlay, taken);
    return taken;
  }
};

TEST(AdvanceLevelMeter, TakesTheLatestLevelAndLeavesZero) {
  Meter m;
  m.bridge.pendingLevel.store(915);  // a loud block, then a quiet one before the tick
  m.bridge.pendingLevel.store(3);
  // A later store overwrites an earlier one, so the tick takes 3, not the louder 915.
  EXPECT_EQ(m.Tick(), 3);
  EXPECT_EQ(m.overlay.currentLevel, 3);
  EXPECT_EQ(m.overlay.levelHistory[63], 3);
  // Taking the level resets it to zero, which is why a tick with no new block reads silence.
  EXPECT_EQ(m.bridge.pendingLevel.load(), 0);
  // No block before the next tick: silence, not the previous level.
  EXPECT_EQ(m.Tick(), 0);
  EXPECT_EQ(m.overlay.levelHistory[62], 3);
  EXPECT_EQ(m.overlay.levelHistory[63], 0);
}

TEST(AdvanceLevelMeter, TheHistoryStandsStillWhilePaused) {
  Meter m;
  m.bridge.pendingLevel.store(700);
  m.Tick();
  m.overlay.paused = true;
  m.bridge.pendingLevel.store(200);
  EXPECT_EQ(m.Tick(), 200) << "the level is still taken";
  // While paused, the level is still taken and emptied, but the history is neither shifted nor
  // written.
  EXPECT_EQ(m.overlay.levelHistory[63], 700) << "the waveform does not move on";
  EXPECT_EQ(m.overlay.levelHistory[62], 0);
  m.overlay.paused = false;
  m.bridge.pendingLevel.store(300);
  m.Tick();
  // The first unpaused tick shifts the history once, from where it stood before the pause.
  EXPECT_EQ(m.overlay.levelHistory[62], 700) << "resumed: it moves on from where it stood";
  EXPECT_EQ(m.overlay.levelHistory[63], 300);
}

TEST(AdvanceLevelMeter, ClampsTheStoredLevelButReturnsWhatItTook) {
  struct {
    int32_t pending;
    int32_t current;
  } cases[] = {{1500, 1000}, {-5, 0}, {1000, 1000}, {0, 0}, {42, 42}};
  for (const auto& c : cases) {
    Meter m;
    m.bridge.pendingLevel.store(c.pending);
    // The tick returns the raw value it took; only the overlay's copies are clamped, so 1500 is
    // returned but 1000 is stored.
    EXPECT_EQ(m.Tick(), c.pending);
    EXPECT_EQ(m.overlay.currentLevel, c.current) << c.pending;
    EXPECT_EQ(m.overlay.levelHistory[63], c.current) << c.pending;
  }
}

// The level of tick k sits at index 63 - (t - k) after tick t. So after tick 63, index 0 still
// holds one start-up zero; after 65 ticks, index i holds tick i + 2's level.
TEST(AdvanceLevelMeter, HistoryShiftsTowardsTheOldestEnd) {
  Meter m;
  for (int tick = 1; tick <= 65; ++tick) {
    m.bridge.pendingLevel.store(tick);
    m.Tick();
    if (tick == 63) {
      EXPECT_EQ(m.overlay.levelHistory[0], 0) << "a start-up zero is still there";
    }
    if (tick == 64) {
      EXPECT_EQ(m.overlay.levelHistory[0], 1) << "the start-up zeros are gone";
    }
  }
  // After 65 ticks the first tick's level has fallen out too.
  for (int i = 0; i < kLevelHistoryLength; ++i) {
    EXPECT_EQ(m.overlay.levelHistory[i], i + 2) << i;
  }
}

// A last of -1, as on the first tick, makes any level due. After that, a level is due exactly when
// it differs from the last one written, even by 1.
TEST(LevelLineDue, Table) {
  struct {
    const char* why;
    int32_t taken;
    int32_t last;
    bool due;
  } cases[] = {
      {"the first tick writes even a zero", 0, -1, true},
      {"an unchanged level is not written again", 250, 250, false},
      {"one thousandth of change is written", 251, 250, true},
      {"falling back to silence is written", 0, 700, true},
      {"steady silence is not written", 0, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LevelLineDue(c.taken, c.last), c.due) << c.why;
  }
}

}  // namespace
