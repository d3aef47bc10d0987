#pragma once

#include <cstdint>
#include <string>

// Standard output's own thread. The main loop hands it each line and goes on at once, so a
// parent that stops reading (a full pipe) never holds up the ticks, the overlay or STOP.

// Starts the thread. Returns false when it cannot be started; every line is then written
// at once by the thread that hands it over, as before the writer existed.
bool StartOutputWriter();

// Hands over one complete line (its line feed included); see QueueOutputLine for levels.
// Without the thread, returns whether the line was written and flushed; true otherwise.
bool PostOutputLine(const std::string& text, bool isLevel);

// Hands over one AUDIO line of `frames` frames. The AUDIO lines waiting hold at most
// `boundFrames` frames: past that the oldest are dropped (QueueAudioLine) and counted. Without
// the thread, the line is written at once.
void PostAudioLine(std::string&& text, uint64_t frames, uint64_t boundFrames);

// The frames of AUDIO lines dropped since the last call; the lines still waiting are sealed,
// so that none of them is dropped once the take's TAKE line is behind them.
uint64_t SealAudioLinesOfTake();

// Writes what is still waiting, then ends the thread. Blocks until the parent has taken
// the last line, or its pipe has broken.
void FinishOutputWriter();
