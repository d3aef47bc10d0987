#include "recorder/tick_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

// The self-pipe: a signal handler may write to it, and poll() ends the wait on it. Its read
// end is never drained, so the wake is kept.
static std::atomic<int> gReadEnd(-1);
static std::atomic<int> gWriteEnd(-1);

bool OpenTickWake() {
  if (gReadEnd.load() >= 0) {
    return true;
  }
  int ends[2];
  if (pipe(ends) != 0) {
    return false;
  }
  for (int fd : ends) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);  // a full pipe is woken already
  }
  gReadEnd.store(ends[0]);
  gWriteEnd.store(ends[1]);
  return true;
}

void WakeTick() {
  const int fd = gWriteEnd.load();
  if (fd >= 0) {
    const int saved = errno;  // a signal handler must leave errno as it found it
    const char byte = 1;
    ssize_t ignored = write(fd, &byte, 1);
    (void)ignored;
    errno = saved;
  }
}

void ResetTickWake() {
  const int fd = gReadEnd.load();
  char bytes[64];
  while (fd >= 0 && read(fd, bytes, sizeof bytes) > 0) {
  }
}

bool WaitForTick(std::chrono::milliseconds length) {
  typedef std::chrono::steady_clock Clock;
  const Clock::time_point now = Clock::now();
  const Clock::time_point deadline =
      now < Clock::time_point::max() - length ? now + length : Clock::time_point::max();
  for (Clock::time_point t = now; t < deadline; t = Clock::now()) {
    const long long left = std::chrono::ceil<std::chrono::milliseconds>(deadline - t).count();
    struct pollfd wake = {gReadEnd.load(), POLLIN, 0};
    // With no pipe the descriptor is -1, which poll() ignores: a plain sleep.
    if (poll(&wake, 1, left < 60000 ? static_cast<int>(left) : 60000) > 0 &&
        (wake.revents & POLLIN) != 0) {
      return true;
    }
  }
  return false;
}
