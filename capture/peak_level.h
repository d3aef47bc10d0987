#pragma once

#include <cstdint>

// The block's largest sample magnitude as thousandths of full scale, 0 to 1000; the
// remainder is discarded and a sample of -32768 counts as full scale.
int32_t ComputePeakLevel(const int16_t* samples, uint32_t frameCount);
