#pragma once

#include <cstdint>
#include <deque>
#include <string>

// What a waiting line is: levels and audio may give way to newer lines, nothing else does.
enum class OutputKind { Control, Level, Audio };

// A line waiting to be written on standard output.
struct OutputLine {
  std::string text;
  bool isLevel;
  OutputKind kind = OutputKind::Control;
  uint64_t audioFrames = 0;  // an AUDIO line's frames
  bool sealed = false;       // an AUDIO line of a take whose TAKE line waits behind it
};

// Queues a line for the parent. A level line takes the place of a level line still waiting
// with nothing but AUDIO lines after it, so a parent that does not read gets the newest
// level and never a backlog; every other line is kept, in order.
void QueueOutputLine(std::deque<OutputLine>& queue, const std::string& text, bool isLevel);

// Queues an AUDIO line of `frames` frames. While the AUDIO lines waiting hold more than
// `boundFrames` frames, the oldest ones are dropped (never the one just queued, nor a sealed
// one). Returns the frames dropped.
uint64_t QueueAudioLine(std::deque<OutputLine>& queue, std::string text, uint64_t frames,
                        uint64_t boundFrames);

// Seals the AUDIO lines waiting: the take's TAKE line, which counts what was dropped, goes
// behind them, so none of them may be dropped any more.
void SealAudioLines(std::deque<OutputLine>& queue);
