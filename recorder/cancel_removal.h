#pragma once

#include <chrono>

#include "recorder/output_path.h"

// How long a cancelled take's deletion is tried: on Windows another program (an indexer, a
// virus scanner, the app's own preview) mostly holds a file only for a moment.
constexpr std::chrono::milliseconds kRemovalRetryTime(1000);
constexpr std::chrono::milliseconds kRemovalRetryInterval(50);

// Calls `remove` until it returns 0 or `retryTime` has passed, waiting `interval` between
// tries; returns 0 or the last try's error.
typedef int (*RemoveProc)(void* context);
int RemoveWithRetries(RemoveProc remove, void* context, std::chrono::milliseconds retryTime,
                      std::chrono::milliseconds interval);

// Deletes the cancelled take, with retries (above). When it stays, writes "WARNING the
// recording could not be deleted: N", N the system's error. Returns that error, or 0.
int RemoveCancelledRecording(const OutputPath& path);
