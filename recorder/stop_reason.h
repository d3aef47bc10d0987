#pragma once

#include <atomic>

// Why the recording ends. The command reader, a signal or the overlay sets it once; the
// main loop polls it at every tick.
enum class StopValue : int { None = 0, Stop = 1, Cancel = 2 };

typedef std::atomic<StopValue> StopReason;

// Sets the reason unless one is set already: the first reason wins, whoever gives it. One
// lock-free compare-and-exchange, so it is safe in a signal handler. True when this call set it.
inline bool SetReasonOnce(StopReason& stopReason, StopValue value) {
  StopValue expected = StopValue::None;
  return stopReason.compare_exchange_strong(expected, value);
}
