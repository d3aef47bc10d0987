/*
 * Replays the fuzzer's bytes as writer takes and line posts against QueueOutputLine, keeping its
 * own record of each posted line. It then rebuilds from that record the lines that should come out
 * and compares them, text and kind, with those taken plus those still waiting. Each line's text is
 * its posting index, which is how a taken line finds its record.
 */
#include "tests/fuzz/output_queue_check.h"

#include <deque>
#include <string>
#include <vector>

#include "recorder/output_queue.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

struct Posted {
  bool isLevel;
  bool taken;            // the writer has taken it
  bool takenBeforeNext;  // ... before the next line was posted
};

}  // namespace

void CheckOutputQueue(const uint8_t* data, size_t size) {
  std::deque<OutputLine> queue;
  std::vector<Posted> posted;
  std::vector<OutputLine> written;
  for (size_t i = 0; i < size; ++i) {
    const int step = data[i] % 3;
    if (step == 0) {
      if (!queue.empty()) {
        written.push_back(queue.front());
        queue.pop_front();
        posted[std::stoul(written.back().text)].taken = true;
      }
      continue;
    }
    if (!posted.empty()) {
      // The previous line's flag is fixed here, as the next line is posted, because only a take
      // before that post can save a level line from replacement.
      posted.back().takenBeforeNext = posted.back().taken;
    }
    const bool isLevel = step == 2;
    posted.push_back(Posted{isLevel, false, false});
    QueueOutputLine(queue, std::to_string(posted.size() - 1), isLevel);
  }

  std::vector<OutputLine> expected;
  for (size_t n = 0; n < posted.size(); ++n) {
    const bool replaced = posted[n].isLevel && n + 1 < posted.size() && posted[n + 1].isLevel &&
                          !posted[n].takenBeforeNext;
    if (!replaced) {
      expected.push_back(OutputLine{std::to_string(n), posted[n].isLevel});
    }
  }
  written.insert(written.end(), queue.begin(), queue.end());
  FUZZ_CHECK(written.size() == expected.size(), "wrong number of lines");
  for (size_t n = 0; n < expected.size(); ++n) {
    FUZZ_CHECK(written[n].text == expected[n].text, "wrong line or order");
    FUZZ_CHECK(written[n].isLevel == expected[n].isLevel, "a line changed its kind");
  }
}
