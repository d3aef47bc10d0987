#include "recorder/command_reader.h"

#include <cstring>

#include "recorder/platform.h"

static Command CommandOf(const CommandScanner& scanner) {
  size_t length = scanner.length;
  if (length > sizeof scanner.line) {
    return Command::None;
  }
  if (length > 0 && scanner.line[length - 1] == '\r') {
    --length;
  }
  struct Word {
    const char* text;
    size_t length;
    Command command;
  };
  static const Word kWords[] = {{"STOP", 4, Command::Stop},
                                {"CANCEL", 6, Command::Cancel},
                                {"PAUSE", 5, Command::Pause},
                                {"RESUME", 6, Command::Resume}};
  for (const Word& word : kWords) {
    if (length == word.length && std::memcmp(scanner.line, word.text, length) == 0) {
      return word.command;
    }
  }
  return Command::None;
}

Command ScanCommandBytes(CommandScanner& scanner, const char* data, size_t size, size_t& used) {
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      const Command command = CommandOf(scanner);
      scanner.length = 0;
      if (command != Command::None) {
        used = i + 1;
        return command;
      }
    } else if (scanner.length < sizeof scanner.line) {
      scanner.line[scanner.length++] = data[i];
    } else {
      scanner.length = sizeof scanner.line + 1;  // too long to be a command, whatever follows
    }
  }
  used = size;
  return Command::None;
}

Command FinishCommandBytes(CommandScanner& scanner) {
  const Command command = CommandOf(scanner);
  scanner.length = 0;
  return command;
}

// Passes a PAUSE or RESUME on when it changes the state; true for STOP and CANCEL, which
// end the reading.
static bool TakeCommand(Command command, bool& paused, StopReason& stopReason,
                        PauseChanges& pauseChanges) {
  switch (command) {
    case Command::Stop:
      SetReasonOnce(stopReason, StopValue::Stop);
      return true;
    case Command::Cancel:
      SetReasonOnce(stopReason, StopValue::Cancel);
      return true;
    case Command::Pause:
    case Command::Resume:
      if (paused != (command == Command::Pause)) {
        paused = !paused;
        pauseChanges.fetch_add(1);
      }
      return false;
    case Command::None:
      break;
  }
  return false;
}

void ReadCommandsWith(ReadInputProc read, void* context, StopReason& stopReason,
                      PauseChanges& pauseChanges) {
  CommandScanner scanner = {};
  bool paused = false;
  char buffer[4096];
  for (;;) {
    const long count = read(context, buffer, sizeof buffer);
    if (count <= 0) {
      // The parent has gone or closed its end: a last line without a line feed still
      // counts, and otherwise the recording is kept.
      TakeCommand(FinishCommandBytes(scanner), paused, stopReason, pauseChanges);
      SetReasonOnce(stopReason, StopValue::Stop);
      return;
    }
    for (size_t at = 0; at < static_cast<size_t>(count);) {
      size_t used = 0;
      const Command command =
          ScanCommandBytes(scanner, buffer + at, static_cast<size_t>(count) - at, used);
      at += used;
      if (TakeCommand(command, paused, stopReason, pauseChanges)) {
        return;
      }
    }
  }
}

static long ReadFromStandardInput(void*, char* buffer, size_t size) {
  return ReadStandardInput(buffer, size);
}

void ReadCommands(StopReason& stopReason, PauseChanges& pauseChanges) {
  ReadCommandsWith(ReadFromStandardInput, nullptr, stopReason, pauseChanges);
}
