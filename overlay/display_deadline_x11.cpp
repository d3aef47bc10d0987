#include "overlay/display_deadline_x11.h"

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

typedef std::chrono::steady_clock Clock;

// What the opening thread and the waiting one share; the opening thread may outlive the wait.
struct PendingOpen {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool abandoned = false;
  Display* display = nullptr;
};

// A connection completed after its wait ended. Kept, not closed: closing waits for the
// server once more, and a failure there would take Xlib's exit path.
std::atomic<Display*> gLateDisplay(nullptr);

void OpenOnThread(std::shared_ptr<PendingOpen> pending) {
  Display* display = XOpenDisplay(nullptr);
  std::lock_guard<std::mutex> lock(pending->mutex);
  if (pending->abandoned) {
    gLateDisplay.store(display);
    return;
  }
  pending->display = display;
  pending->finished = true;
  pending->done.notify_one();
}

struct Watchdog {
  std::mutex mutex;
  std::condition_variable changed;
  std::thread thread;
  int connection = -1;
  bool armed = false;
  bool quit = false;
  Clock::time_point deadline;
  // The thread's timed wait, while it is in one: a deadline that moves later (each tick's)
  // needs no wake-up, as the thread waits again when it wakes at the earlier one.
  bool waiting = false;
  Clock::time_point waitingUntil;
};

Watchdog gWatchdog;

void WatchConnection() {
  std::unique_lock<std::mutex> lock(gWatchdog.mutex);
  while (!gWatchdog.quit) {
    if (!gWatchdog.armed) {
      gWatchdog.changed.wait(lock);
    } else if (Clock::now() >= gWatchdog.deadline) {
      // Wakes a poll or a write on the socket, which then fails.
      shutdown(gWatchdog.connection, SHUT_RDWR);
      gWatchdog.armed = false;
    } else {
      gWatchdog.waiting = true;
      gWatchdog.waitingUntil = gWatchdog.deadline;
      gWatchdog.changed.wait_until(lock, gWatchdog.deadline);
      gWatchdog.waiting = false;
    }
  }
}

}  // namespace

Display* OpenDisplayWithin(int milliseconds) {
  std::shared_ptr<PendingOpen> pending = std::make_shared<PendingOpen>();
  try {
    std::thread(OpenOnThread, pending).detach();
  } catch (const std::system_error&) {
    return nullptr;
  }
  std::unique_lock<std::mutex> lock(pending->mutex);
  if (!pending->done.wait_for(lock, std::chrono::milliseconds(milliseconds),
                              [&] { return pending->finished; })) {
    pending->abandoned = true;
    return nullptr;
  }
  return pending->display;
}

bool StartDisplayWatchdog(int connection) {
  std::lock_guard<std::mutex> lock(gWatchdog.mutex);
  gWatchdog.connection = connection;
  gWatchdog.armed = false;
  gWatchdog.quit = false;
  gWatchdog.waiting = false;
  try {
    gWatchdog.thread = std::thread(WatchConnection);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void ArmDisplayWatchdog(int milliseconds) {
  std::lock_guard<std::mutex> lock(gWatchdog.mutex);
  gWatchdog.armed = true;
  gWatchdog.deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  if (!gWatchdog.waiting || gWatchdog.deadline < gWatchdog.waitingUntil) {
    gWatchdog.changed.notify_one();
  }
}

void DisarmDisplayWatchdog() {
  std::lock_guard<std::mutex> lock(gWatchdog.mutex);
  gWatchdog.armed = false;
}

void StopDisplayWatchdog() {
  {
    std::lock_guard<std::mutex> lock(gWatchdog.mutex);
    gWatchdog.quit = true;
    gWatchdog.armed = false;
    gWatchdog.changed.notify_one();
  }
  if (gWatchdog.thread.joinable()) {
    gWatchdog.thread.join();
  }
}
