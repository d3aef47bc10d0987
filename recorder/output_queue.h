#pragma once

#include <deque>
#include <string>

// A line waiting to be written on standard output.
struct OutputLine {
  std::string text;
  bool isLevel;
};

// Queues a line for the parent. A level line takes the place of a level line still waiting
// at the end of the queue, so a parent that does not read gets the newest level and never a
// backlog; every other line is kept, in order.
void QueueOutputLine(std::deque<OutputLine>& queue, const std::string& text, bool isLevel);
