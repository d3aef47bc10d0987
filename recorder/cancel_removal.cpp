/*
 * Deletes a cancelled recording by retrying the removal until it succeeds or the time runs out,
 * warning the parent when the file stays.
 */
#include "recorder/cancel_removal.h"

#include <thread>

#include "recorder/parent_link.h"

int RemoveWithRetries(RemoveProc remove, void* context, std::chrono::milliseconds retryTime,
                      std::chrono::milliseconds interval) {
  typedef std::chrono::steady_clock Clock;
  const Clock::time_point deadline = Clock::now() + retryTime;
  for (;;) {
    const int error = remove(context);
    // The clock is checked only after a try, so even a zero retryTime tries once and returns that
    // try's error.
    if (error == 0 || Clock::now() >= deadline) {
      return error;
    }
    std::this_thread::sleep_for(interval);
  }
}

static int RemoveOutputPath(void* context) {
  return RemoveOutputFile(*static_cast<const OutputPath*>(context));
}

int RemoveCancelledRecording(const OutputPath& path) {
  // The const_cast only fits the void* signature; RemoveOutputPath reads the path as const.
  const int error = RemoveWithRetries(RemoveOutputPath, const_cast<OutputPath*>(&path),
                                      kRemovalRetryTime, kRemovalRetryInterval);
  if (error != 0) {
    WriteWarningWithNumber("the recording could not be deleted: ", error);
  }
  return error;
}
