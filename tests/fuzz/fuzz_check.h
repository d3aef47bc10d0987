#pragma once

#include <cstdio>
#include <cstdlib>

// Ends the run with a message when a fuzz target's result differs from its reference, so
// that libFuzzer keeps the input that shows it.
#define FUZZ_CHECK(condition, what)                                           \
  do {                                                                        \
    if (!(condition)) {                                                       \
      std::fprintf(stderr, "fuzz check failed: %s (%s)\n", what, #condition); \
      std::abort();                                                           \
    }                                                                         \
  } while (false)
