#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "recorder/command_reader.h"
#include "recorder/session_state.h"

// The commands of a session as the reader passes them to the main thread.
struct SessionCommand {
  SessionInput input;  // Start .. Quit
  std::string path;    // START's path: the bytes after "START "
};

// The longest line that is read as a command; a longer one is ignored as a whole.
constexpr size_t kLongestCommandLine = 65536;

// The command on one line (its line feed removed, one trailing CR tolerated): STOP, CANCEL,
// PAUSE, RESUME, RELEASE, ARM, QUIT, or START followed by one space and a path that is not
// empty. False for anything else.
bool ParseSessionLine(const std::string& line, SessionCommand& command);

// Reads through `read` until the end of input or a read error, hands each command to the
// main thread (TakeSessionCommands) and wakes it; the end counts as QUIT. A last line
// without a line feed still counts.
void ReadSessionCommandsWith(ReadInputProc read, void* context);

// The reader thread's body, on the standard input handle.
void ReadSessionCommands();

// Moves the commands read so far, in order, into `commands` (emptied first). Main thread.
void TakeSessionCommands(std::vector<SessionCommand>& commands);
