#pragma once

#include <cstddef>

#include "recorder/stop_reason.h"

// Just enough of the current input line to tell whether it is a command: no line longer
// than "CANCEL\r" can be one, so nothing is ever allocated, however long the line.
struct CommandScanner {
  char line[7];
  size_t length;  // bytes of the current line so far, saturating at sizeof line + 1
};

// Scans the next bytes of standard input. Returns Stop or Cancel as soon as a line that is
// exactly "STOP" or "CANCEL" (one trailing CR tolerated) is complete, without looking at
// the bytes after it; None otherwise.
StopValue ScanCommandBytes(CommandScanner& scanner, const char* data, size_t size);

// At the end of input: a last line without a line feed still counts. Returns None when it
// is no command.
StopValue FinishCommandBytes(CommandScanner& scanner);

// Reads up to `size` bytes into `buffer`; returns the count, 0 at the end of input, or a
// negative number on a read error.
typedef long (*ReadInputProc)(void* context, char* buffer, size_t size);

// Reads through `read` until the first command and sets it as the reason; at the end of
// input or on a read error sets Stop. The first reason wins: a reason that is already set
// (by a signal, say) is never replaced.
void ReadCommandsWith(ReadInputProc read, void* context, StopReason& stopReason);

// The command reader thread's body: ReadCommandsWith on the standard input handle itself,
// not a C runtime stream, so that the thread holds no runtime lock while it waits and the
// process can end without it.
void ReadCommands(StopReason& stopReason);
