/*
 * Holds the main thread's monotonic clock and its waits: a 50 ms tick, and a polling wait that
 * pumps window messages every 5 ms.
 */
#include "recorder/main_wait.h"

#include <chrono>
#include <thread>

#include "overlay/overlay.h"
#include "recorder/tick_wait.h"

void SleepOneTick() {
  WaitForTick(std::chrono::milliseconds(50));
}

double SecondsNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool WaitWithDeadline(double deadline, double grace, const std::function<bool()>& done,
                      const std::function<bool()>& asked) {
  bool requestSeen = false;
  for (;;) {
    if (done()) {
      return true;
    }
    const double now = SecondsNow();
    if (!requestSeen && asked()) {
      requestSeen = true;
      // Only the first request moves the deadline, and only earlier: deadline 10, now 8, grace 1
      // gives 9.
      deadline = deadline < now + grace ? deadline : now + grace;
    }
    if (now >= deadline) {
      return false;
    }
    PumpWindowMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
