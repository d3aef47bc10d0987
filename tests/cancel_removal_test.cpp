/*
 * Tests RemoveWithRetries with a remover that fails a set number of times. It must stop at the
 * first success, and under a lasting hold it must keep trying for the whole retry time before it
 * returns the error.
 */
#include "recorder/cancel_removal.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Refuses the first `failures` tries with `error`, then succeeds.
struct Remover {
  int failures;
  int error;
  int tries = 0;
};

// Returns `error` on tries 1 to `failures`, then 0. With failures 3 the fourth try succeeds, which
// the row with minTries 4 expects.
int Remove(void* context) {
  Remover& r = *static_cast<Remover*>(context);
  return ++r.tries <= r.failures ? r.error : 0;
}

TEST(RemoveWithRetries, Table) {
  const std::chrono::milliseconds retryTime(300);
  const std::chrono::milliseconds interval(10);
  struct {
    const char* why;
    int failures;
    int expected;
    int minTries;
  } cases[] = {
      {"removed at once", 0, 0, 1},
      {"a brief hold: removed on a later try", 3, 0, 4},
      {"a hold that stays: the error after the retry time", 1000000, 32, 5},
  };
  for (const auto& c : cases) {
    Remover remover = {c.failures, 32};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RemoveWithRetries(Remove, &remover, retryTime, interval), c.expected) << c.why;
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(remover.tries, c.minTries) << c.why;
    if (c.expected == 0) {
      // An exact count: one more try after the success would show as tries above failures + 1.
      EXPECT_EQ(remover.tries, c.failures + 1) << c.why << ": no try after the success";
    } else {
      EXPECT_GE(took, retryTime) << c.why << ": gave up before the retry time";
    }
  }
}

}  // namespace
