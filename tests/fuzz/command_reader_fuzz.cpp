// A single run's ReadCommandsWith, its commands applied as the main thread does, on any standard
// input (PAUSE and RESUME included), handed out in reads of any size. The input's bytes come from
// the front of the fuzzer's data; from its back come the reason already set before the reader
// starts, whether the input ends or fails, and each read's size. The same data also drives the
// output queue (see output_queue_check.h).

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "recorder/command_reader.h"
#include "recorder/session_commands.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/output_queue_check.h"

namespace {

struct Input {
  FuzzedDataProvider* data;
  long endResult;         // 0 for the end of input, -1 for a read error
  std::string handedOut;  // every byte read so far
  size_t beforeLastRead;  // handedOut's size before the latest read
  bool ended;             // the latest read returned endResult
};

long ReadInput(void* context, char* buffer, size_t size) {
  Input& input = *static_cast<Input*>(context);
  FUZZ_CHECK(!input.ended, "read again after the end of input");
  FUZZ_CHECK(size > 0, "asked for no bytes");
  input.beforeLastRead = input.handedOut.size();
  const size_t wanted = input.data->ConsumeIntegralInRange<size_t>(1, size);
  const std::vector<char> bytes = input.data->ConsumeBytes<char>(wanted);
  if (bytes.empty()) {
    input.ended = true;
    return input.endResult;
  }
  std::memcpy(buffer, bytes.data(), bytes.size());
  input.handedOut.append(bytes.data(), bytes.size());
  return static_cast<long>(bytes.size());
}

// The protocol's rule for the whole input: lines end in '\n' and may carry one trailing
// '\r'; the first line that is exactly "STOP" or "CANCEL" is the command, found once its
// line feed has been read (`needed` bytes); a last line without a line feed counts at the
// end of input. No command: Stop at the end. Before it, each "PAUSE" while recording and
// each "RESUME" while paused is one change of state; repeats are none.
struct Expected {
  StopValue command;
  size_t needed;  // bytes to read for it; SIZE_MAX when only the end of input decides
  uint32_t pauseChanges;
};

std::string WordOfLine(std::string line) {
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return line;
}

StopValue StopOfWord(const std::string& word) {
  if (word == "STOP") {
    return StopValue::Stop;
  }
  if (word == "CANCEL") {
    return StopValue::Cancel;
  }
  return StopValue::None;
}

void CountPause(const std::string& word, bool& paused, uint32_t& changes) {
  if ((word == "PAUSE" && !paused) || (word == "RESUME" && paused)) {
    paused = !paused;
    ++changes;
  }
}

Expected ExpectedCommand(const std::string& input) {
  bool paused = false;
  uint32_t changes = 0;
  size_t start = 0;
  for (size_t end = input.find('\n'); end != std::string::npos; end = input.find('\n', start)) {
    const std::string word = WordOfLine(input.substr(start, end - start));
    const StopValue command = StopOfWord(word);
    if (command != StopValue::None) {
      return {command, end + 1, changes};
    }
    CountPause(word, paused, changes);
    start = end + 1;
  }
  const std::string word = WordOfLine(input.substr(start));
  const StopValue last = StopOfWord(word);
  CountPause(word, paused, changes);
  return {last != StopValue::None ? last : StopValue::Stop, SIZE_MAX, changes};
}

void CheckCommandReader(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  const StopValue before = static_cast<StopValue>(data.ConsumeIntegralInRange<int>(0, 2));
  Input input = {&data, data.ConsumeBool() ? -1L : 0L, std::string(), 0, false};

  ReadCommandsWith(ReadInput, &input, false);
  std::vector<SessionCommand> commands;
  TakeCommands(commands);
  StopReason reason(before);
  TakeControl take;
  take.stop = &reason;
  SessionState state = SingleRunState();
  for (const SessionCommand& command : commands) {
    ApplyCommand(state, &take, command.input);
  }
  const size_t readByReader = input.handedOut.size();
  const size_t lastReadFrom = input.beforeLastRead;
  const bool endSeen = input.ended;

  // The rest of the input, which the reader must not have needed.
  char rest[4096];
  while (!input.ended) {
    ReadInput(&input, rest, sizeof rest);
  }
  const Expected expected = ExpectedCommand(input.handedOut);

  const StopValue want = before != StopValue::None ? before : expected.command;
  FUZZ_CHECK(reason.load() == want, "wrong reason");
  // A take whose reason came first (a signal) hears no command after it.
  const uint32_t wantChanges = before != StopValue::None ? 0 : expected.pauseChanges;
  FUZZ_CHECK(take.pauseChanges == wantChanges, "wrong count of pause changes");
  if (expected.needed == SIZE_MAX) {
    FUZZ_CHECK(endSeen, "returned before the end of input without a command");
  } else {
    FUZZ_CHECK(readByReader >= expected.needed, "returned before the command was complete");
    FUZZ_CHECK(lastReadFrom < expected.needed, "read on past the command");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckCommandReader(data, size);
  CheckOutputQueue(data, size);
  return 0;
}
