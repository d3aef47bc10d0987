#include "recorder/tick_wait.h"

#include <windows.h>

#include <atomic>

#include "overlay/overlay.h"

// A manual-reset event: once set it stays set, so the wake is kept.
static std::atomic<HANDLE> gWake(nullptr);

bool OpenTickWake() {
  if (gWake.load() != nullptr) {
    return true;
  }
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  gWake.store(event);
  return event != nullptr;
}

void WakeTick() {
  const HANDLE event = gWake.load();
  if (event != nullptr) {
    SetEvent(event);
  }
}

void ResetTickWake() {
  const HANDLE event = gWake.load();
  if (event != nullptr) {
    ResetEvent(event);
  }
}

bool WaitForTick(std::chrono::milliseconds length) {
  typedef std::chrono::steady_clock Clock;
  const Clock::time_point now = Clock::now();
  const Clock::time_point deadline =
      now < Clock::time_point::max() - length ? now + length : Clock::time_point::max();
  const HANDLE event = gWake.load();
  for (Clock::time_point t = now; t < deadline; t = Clock::now()) {
    const long long left = std::chrono::ceil<std::chrono::milliseconds>(deadline - t).count();
    const DWORD wait = left < 60000 ? static_cast<DWORD>(left) : 60000;
    // Window input ends the system's wait, not the tick's: clicks and paints are handled as
    // they come, and the tick goes on to its deadline.
    const DWORD woke =
        event != nullptr
            ? MsgWaitForMultipleObjectsEx(1, &event, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE)
            : MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (event != nullptr && woke == WAIT_OBJECT_0) {
      return true;
    }
    if (woke == WAIT_OBJECT_0 + (event != nullptr ? 1 : 0)) {
      PumpWindowMessages();
    }
  }
  return false;
}
