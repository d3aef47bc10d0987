#include "recorder/command_reader.h"

#include <cstring>

#include "recorder/platform.h"

static StopValue CommandOf(const CommandScanner& scanner) {
  size_t length = scanner.length;
  if (length > sizeof scanner.line) {
    return StopValue::None;
  }
  if (length > 0 && scanner.line[length - 1] == '\r') {
    --length;
  }
  if (length == 6 && std::memcmp(scanner.line, "CANCEL", 6) == 0) {
    return StopValue::Cancel;
  }
  if (length == 4 && std::memcmp(scanner.line, "STOP", 4) == 0) {
    return StopValue::Stop;
  }
  return StopValue::None;
}

StopValue ScanCommandBytes(CommandScanner& scanner, const char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      const StopValue command = CommandOf(scanner);
      scanner.length = 0;
      if (command != StopValue::None) {
        return command;
      }
    } else if (scanner.length < sizeof scanner.line) {
      scanner.line[scanner.length++] = data[i];
    } else {
      scanner.length = sizeof scanner.line + 1;  // too long to be a command, whatever follows
    }
  }
  return StopValue::None;
}

StopValue FinishCommandBytes(CommandScanner& scanner) {
  const StopValue command = CommandOf(scanner);
  scanner.length = 0;
  return command;
}

void ReadCommandsWith(ReadInputProc read, void* context, StopReason& stopReason) {
  CommandScanner scanner = {};
  char buffer[4096];
  for (;;) {
    const long count = read(context, buffer, sizeof buffer);
    if (count <= 0) {
      // The parent has gone or closed its end: a last line without a line feed still
      // counts, and otherwise the recording is kept.
      const StopValue last = FinishCommandBytes(scanner);
      SetReasonOnce(stopReason, last != StopValue::None ? last : StopValue::Stop);
      return;
    }
    const StopValue command = ScanCommandBytes(scanner, buffer, static_cast<size_t>(count));
    if (command != StopValue::None) {
      SetReasonOnce(stopReason, command);
      return;
    }
  }
}

static long ReadFromStandardInput(void*, char* buffer, size_t size) {
  return ReadStandardInput(buffer, size);
}

void ReadCommands(StopReason& stopReason) {
  ReadCommandsWith(ReadFromStandardInput, nullptr, stopReason);
}
