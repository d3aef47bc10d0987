#pragma once

#include <functional>

// The main thread's clock and waits.

// Seconds on the monotonic clock.
double SecondsNow();

// Waits until 50 ms after now on the monotonic clock, or until a stop reason is set.
void SleepOneTick();

// The wait of a step that must not outlast `deadline` (SecondsNow's clock): `done` is asked
// first in each round, every 5 ms, with the window messages pumped between. Once `asked`
// says that a stop was requested, the deadline comes at most `grace` seconds later. True
// when `done` said so.
bool WaitWithDeadline(double deadline, double grace, const std::function<bool()>& done,
                      const std::function<bool()>& asked);
