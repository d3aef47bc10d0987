#include "recorder/pause_control.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The reader's change counts as the main thread sees them at each tick, and what it does.
TEST(NextPauseStep, EachChangeIsAnsweredOnceInOrder) {
  struct Tick {
    uint32_t changes;
    double now;
    std::vector<PauseStep> steps;
    bool paused;
    double pausedSeconds;
  };
  const Tick ticks[] = {
      {0, 1.0, {}, false, 0.0},                                       // nothing yet
      {1, 2.0, {PauseStep::Paused}, true, 0.0},                       // PAUSE
      {1, 2.5, {}, true, 0.5},                                        // a pause going on counts
      {2, 3.0, {PauseStep::Resumed}, false, 1.0},                     // RESUME
      {4, 4.0, {PauseStep::Paused, PauseStep::Resumed}, false, 1.0},  // both within one tick
      {5, 5.0, {PauseStep::Paused}, true, 1.0},
      {5, 7.0, {}, true, 3.0},
  };
  PauseControl control;
  ResetPauseControl(control);
  for (const Tick& tick : ticks) {
    std::vector<PauseStep> steps;
    for (PauseStep step = NextPauseStep(control, tick.changes, tick.now); step != PauseStep::None;
         step = NextPauseStep(control, tick.changes, tick.now)) {
      steps.push_back(step);
    }
    EXPECT_EQ(steps, tick.steps) << "at " << tick.now;
    EXPECT_EQ(control.paused, tick.paused) << "at " << tick.now;
    EXPECT_DOUBLE_EQ(PausedSeconds(control, tick.now), tick.pausedSeconds) << "at " << tick.now;
  }
}

TEST(PausedSeconds, AClockThatGoesBackCountsNothing) {
  PauseControl control;
  ResetPauseControl(control);
  NextPauseStep(control, 1, 10.0);
  EXPECT_EQ(PausedSeconds(control, 9.0), 0.0);
  NextPauseStep(control, 2, 9.5);
  EXPECT_EQ(PausedSeconds(control, 11.0), 0.0);
}

}  // namespace
