#pragma once

#include <atomic>

// Why the recording ends. The command reader thread stores it once; the main loop
// polls it at every tick.
enum class StopValue : int { None = 0, Stop = 1, Cancel = 2 };

typedef std::atomic<StopValue> StopReason;
