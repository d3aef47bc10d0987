#include "recorder/command_reader.h"

#include <iostream>
#include <string>

void ReadCommandsFrom(std::istream& in, StopReason& stopReason) {
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line == "CANCEL") {
      stopReason.store(StopValue::Cancel);
      return;
    }
    if (line == "STOP") {
      stopReason.store(StopValue::Stop);
      return;
    }
  }
  // The parent has gone or closed its end: keep the recording, never override a command.
  StopValue expected = StopValue::None;
  stopReason.compare_exchange_strong(expected, StopValue::Stop);
}

void ReadCommands(StopReason& stopReason) {
  ReadCommandsFrom(std::cin, stopReason);
}
