#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "recorder/session_state.h"

// The one reader of standard input, for a single run and a session alike. It parses each
// line and queues the commands for the main thread, which alone decides what each does
// (ApplyCommand).

// A command as the reader queues it.
struct SessionCommand {
  SessionInput input;  // Start .. Quit
  std::string path;    // START's path: the bytes after "START "
};

// The longest line that is read as a command; a longer one is ignored as a whole.
constexpr size_t kLongestCommandLine = 65536;

// The command on one line (its line feed removed, one trailing CR tolerated). A session's
// are STOP, CANCEL, PAUSE, RESUME, RELEASE, ARM, QUIT, and START followed by one space and
// a path that is not empty; a single run knows only STOP, CANCEL, PAUSE and RESUME. False
// for anything else.
bool ParseCommand(const std::string& line, bool session, SessionCommand& command);

// Reads up to `size` bytes into `buffer`; returns the count, 0 at the end of input, or a
// negative number on a read error.
typedef long (*ReadInputProc)(void* context, char* buffer, size_t size);

// Where the commands come from: the standard input handle, unless a test gives its own.
struct CommandSource {
  ReadInputProc read = nullptr;  // null: standard input
  void* context = nullptr;
};

// Reads through `read`, queues each command for the main thread (TakeCommands) and wakes
// it. The end of input or a read error is queued as QUIT; a last line without a line feed
// still counts. A single run's STOP or CANCEL ends the reading: nothing after it is read.
void ReadCommandsWith(ReadInputProc read, void* context, bool session);

// The reader thread's body: ReadCommandsWith on `source`, which is by default the standard
// input handle itself, not a C runtime stream, so that the thread holds no runtime lock while
// it waits and the process can end without it.
void ReadCommands(const CommandSource& source, bool session);

// Moves the commands queued so far, in order, into `commands` (emptied first). Main thread.
void TakeCommands(std::vector<SessionCommand>& commands);
