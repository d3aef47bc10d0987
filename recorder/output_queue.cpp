#include "recorder/output_queue.h"

void QueueOutputLine(std::deque<OutputLine>& queue, const std::string& text, bool isLevel) {
  if (isLevel && !queue.empty() && queue.back().isLevel) {
    queue.back().text = text;
    return;
  }
  queue.push_back(OutputLine{text, isLevel});
}
