#pragma once

#include <cstddef>
#include <cstdint>

// Drives QueueOutputLine with the bytes as a sequence of steps (each byte, modulo 3: the
// writer takes the oldest line, a line is posted, a level line is posted) and aborts unless
// the lines written plus those still waiting are exactly the posted ones less each level
// line that a level line posted right after it replaced while it still waited.
void CheckOutputQueue(const uint8_t* data, size_t size);
