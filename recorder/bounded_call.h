#pragma once

#include <chrono>

// Runs `call(context)` on a thread of its own and waits up to `wait` for it to return: for a
// step that a disk that does not answer could hold for ever. True when it returned in time
// (or ran here, when no thread could be started). False when it did not: the thread is left to
// it, so whatever it uses must stay untouched until the process ends, which the caller then
// ends at once (EndProcessAtOnce).
bool CallWithin(void (*call)(void* context), void* context, std::chrono::milliseconds wait);
