#pragma once

#include <cstddef>

#include "recorder/pause_control.h"
#include "recorder/stop_reason.h"

// A line of standard input that is a command.
enum class Command { None, Stop, Cancel, Pause, Resume };

// Just enough of the current input line to tell whether it is a command: no line longer
// than "CANCEL\r" or "RESUME\r" can be one, so nothing is ever allocated, however long the line.
struct CommandScanner {
  char line[7];
  size_t length;  // bytes of the current line so far, saturating at sizeof line + 1
};

// Scans the next bytes of standard input. Returns the command as soon as a line that is
// exactly "STOP", "CANCEL", "PAUSE" or "RESUME" (one trailing CR tolerated) is complete,
// without looking at the bytes after it, and sets `used` to the bytes scanned up to its line
// feed; None with `used` = `size` otherwise.
Command ScanCommandBytes(CommandScanner& scanner, const char* data, size_t size, size_t& used);

// At the end of input: a last line without a line feed still counts. Returns None when it
// is no command.
Command FinishCommandBytes(CommandScanner& scanner);

// Reads up to `size` bytes into `buffer`; returns the count, 0 at the end of input, or a
// negative number on a read error.
typedef long (*ReadInputProc)(void* context, char* buffer, size_t size);

// Reads through `read` until the first STOP or CANCEL and sets it as the reason; at the end of
// input or on a read error sets Stop. The first reason wins: a reason that is already set
// (by a signal, say) is never replaced. A PAUSE while recording and a RESUME while paused
// each add one to `pauseChanges`, and the reading goes on.
void ReadCommandsWith(ReadInputProc read, void* context, StopReason& stopReason,
                      PauseChanges& pauseChanges);

// The command reader thread's body: ReadCommandsWith on the standard input handle itself,
// not a C runtime stream, so that the thread holds no runtime lock while it waits and the
// process can end without it.
void ReadCommands(StopReason& stopReason, PauseChanges& pauseChanges);
