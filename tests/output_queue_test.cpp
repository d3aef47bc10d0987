/*
 * Tests QueueOutputLine, which appends a line to the deque waiting for the parent to read. A level
 * line replaces a level line still waiting at the deque's back, so levels never pile up. Every
 * other line is kept in order, and no level ends up ahead of a line posted before it.
 */
#include "recorder/output_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Posts each line in turn ("L..." lines are level lines) and returns what waits, in order.
std::vector<std::string> Queue(const std::vector<std::string>& posted) {
  std::deque<OutputLine> queue;
  for (const std::string& line : posted) {
    // Any line starting with 'L' counts as a level, so the tables' other lines must not start with
    // it.
    QueueOutputLine(queue, line, line[0] == 'L');
  }
  std::vector<std::string> waiting;
  for (const OutputLine& line : queue) {
    waiting.push_back(line.text);
  }
  return waiting;
}

TEST(QueueOutputLine, Table) {
  struct {
    const char* why;
    std::vector<std::string> posted;
    std::vector<std::string> waiting;
  } cases[] = {
      {"lines keep their order",
       {"READY", "L1", "ACTION", "L2", "STOPPED"},
       {"READY", "L1", "ACTION", "L2", "STOPPED"}},
      {"the newest level replaces one not yet written",
       {"READY", "L1", "L2", "L3"},
       {"READY", "L3"}},
      {"a level never jumps over another line",
       {"L1", "ACTION", "L2", "L3"},
       {"L1", "ACTION", "L3"}},
      {"no line but a level is ever dropped",
       {"READY", "ACTION", "CANCELLED"},
       {"READY", "ACTION", "CANCELLED"}},
      {"a level after the final line is kept after it", {"STOPPED", "L1"}, {"STOPPED", "L1"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Queue(c.posted), c.waiting) << c.why;
  }
}

// READY plus 100000 levels still leave just two lines waiting, the newest level last, so the
// queue's size does not grow while the parent falls behind.
TEST(QueueOutputLine, AParentThatNeverReadsCostsOneLevelLine) {
  std::vector<std::string> posted = {"READY"};
  for (int i = 0; i < 100000; ++i) {
    posted.push_back("L" + std::to_string(i));
  }
  EXPECT_EQ(Queue(posted), (std::vector<std::string>{"READY", "L99999"}));
}

}  // namespace
