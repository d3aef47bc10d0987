/*
 * Tests the reader that turns lines of standard input into queued session commands. A fake read
 * callback, ReadInput over an Input, gives the reader a string in chunks of a chosen size, so each
 * case can be rerun with its lines split at different places. ReadCommandsWith consumes the input
 * and TakeCommands drains what it queued. Read then applies those commands to a take whose stop
 * reason starts at a chosen value, so the tests check both which command was found and the reason
 * and pause count that result.
 */
#include "recorder/command_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "recorder/session_commands.h"

namespace {

// Standard input as a string, handed out `chunk` bytes at a time; then the end of input,
// or a read error.
struct Input {
  // The whole input, handed out from `at` onwards.
  std::string data;
  // The most bytes one call may return, whatever the reader's buffer size.
  size_t chunk;
  // Whether the end of input is reported as a read error (-1) instead of 0.
  bool failAtEnd;
  // Bytes handed out so far; it starts at 0 and stops at data.size().
  size_t at;
};

// Returns 0 or -1 once everything has been handed out, otherwise copies the smallest of the buffer
// size, the chunk and what remains, and advances `at`.
long ReadInput(void* context, char* buffer, size_t size) {
  Input& input = *static_cast<Input*>(context);
  if (input.at == input.data.size()) {
    return input.failAtEnd ? -1 : 0;
  }
  // For "STOP\n" with chunk 3 and a large buffer, the calls return 3, then 2, then the end.
  const size_t n = std::min(std::min(size, input.chunk), input.data.size() - input.at);
  std::memcpy(buffer, input.data.data() + input.at, n);
  input.at += n;
  return static_cast<long>(n);
}

// A single run's reading of `data`: the queued commands, each applied as the main thread
// does to a take whose reason is `before` at the start.
StopValue Read(const std::string& data, size_t chunk, StopValue before = StopValue::None,
               bool failAtEnd = false, uint32_t* pauseChanges = nullptr) {
  Input input = {data, chunk, failAtEnd, 0};
  ReadCommandsWith(ReadInput, &input, false);
  std::vector<SessionCommand> commands;
  TakeCommands(commands);
  StopReason reason(before);
  TakeControl take;
  // ApplyCommand changes the stop reason through this pointer, so `reason` holds the outcome after
  // the loop.
  take.stop = &reason;
  SessionState state = SingleRunState();
  for (const SessionCommand& command : commands) {
    ApplyCommand(state, &take, command.input);
  }
  if (pauseChanges != nullptr) {
    *pauseChanges = take.pauseChanges;
  }
  // When the input holds no command, the Quit the reader queues at the end becomes Stop here, as
  // the Table test expects.
  return reason.load();
}

// The first command that a single run's reader queues from the input: Quit when there is
// none before the end of input.
SessionInput FirstCommand(const std::string& data, size_t chunk) {
  Input input = {data, chunk, false, 0};
  ReadCommandsWith(ReadInput, &input, false);
  std::vector<SessionCommand> commands;
  TakeCommands(commands);
  // The reader is expected to queue at least one command, Quit at the end of input without one;
  // TakeFailed is only a value to return when that expectation fails.
  EXPECT_FALSE(commands.empty());
  return commands.empty() ? SessionInput::TakeFailed : commands.front().input;
}

// A line is a command only when it matches a command word exactly: upper case, no spaces, no extra
// bytes, with one trailing CR removed. For "STOP\r\r\n" only one CR goes, leaving "STOP\r", so
// CANCEL on the next line is the first command.
TEST(ReadCommands, FirstCommandTable) {
  struct {
    const char* why;
    std::string input;
    SessionInput found;
  } cases[] = {
      {"stop", "STOP\n", SessionInput::Stop},
      {"cancel", "CANCEL\n", SessionInput::Cancel},
      {"one trailing CR is removed", "STOP\r\nCANCEL\n", SessionInput::Stop},
      {"cancel with CR", "CANCEL\r\nSTOP\n", SessionInput::Cancel},
      {"two CRs are one too many", "STOP\r\r\nCANCEL\n", SessionInput::Cancel},
      {"a CR alone is no command", "\r\nSTOP\n", SessionInput::Stop},
      {"last line without a line feed", "CANCEL", SessionInput::Cancel},
      {"stop as the very last bytes", "noise\nSTOP", SessionInput::Stop},
      {"a CR at the very end", "noise\nSTOP\r", SessionInput::Stop},
      {"lower case ignored", "stop\ncancel\nCANCEL\n", SessionInput::Cancel},
      {"space before ignored", " STOP\nCANCEL\n", SessionInput::Cancel},
      {"space after ignored", "CANCEL \nSTOP\n", SessionInput::Stop},
      {"space after stop ignored too", "STOP \nCANCEL\n", SessionInput::Cancel},
      {"a longer word ignored", "STOPPED\nCANCEL\n", SessionInput::Cancel},
      {"a command word inside a longer line", "xSTOP\nCANCELx\nSTOP\n", SessionInput::Stop},
      {"a long line that ends in a command word", "0123456789CANCEL\nSTOP\n", SessionInput::Stop},
      {"a NUL byte is a byte", std::string("STOP\0\nCANCEL\n", 13), SessionInput::Cancel},
      {"empty lines ignored", "\n\r\n\nCANCEL\n", SessionInput::Cancel},
      {"the first command wins", "CANCEL\nSTOP\n", SessionInput::Cancel},
      {"no command at all", "junk\n", SessionInput::Quit},
      {"an unfinished junk line", "junk", SessionInput::Quit},
      {"pause", "PAUSE\n", SessionInput::Pause},
      {"resume with CR", "RESUME\r\n", SessionInput::Resume},
      {"a word split over two lines is none", "PAUS\nE\nPAUSE\n", SessionInput::Pause},
      {"pause as the last line without a line feed", "junk\nPAUSE", SessionInput::Pause},
      {"lower case pause ignored", "pause\nResume\nSTOP\n", SessionInput::Stop},
      {"a longer word ignored", "PAUSED\nRESUMED\nCANCEL\n", SessionInput::Cancel},
      {"empty input", "", SessionInput::Quit},
      {"a session's words are none in a single run", "QUIT\nSTART a.wav\nRELEASE\nARM\nCANCEL\n",
       SessionInput::Cancel},
  };
  for (const auto& c : cases) {
    // A pipe can split a line anywhere: a byte at a time must find the same.
    for (size_t chunk : {c.input.size() + 1, static_cast<size_t>(1), static_cast<size_t>(3)}) {
      EXPECT_EQ(FirstCommand(c.input, chunk), c.found) << c.why << ", chunks of " << chunk;
    }
  }
}

// A stop reason set before reading is never replaced, whether by a later command or by the end of
// input.
TEST(ReadCommands, Table) {
  struct {
    const char* why;
    std::string input;
    StopValue before;
    bool failAtEnd;
    StopValue after;
  } cases[] = {
      {"a command", "CANCEL\n", StopValue::None, false, StopValue::Cancel},
      {"end of input without a command keeps the take", "junk\n", StopValue::None, false,
       StopValue::Stop},
      {"empty input", "", StopValue::None, false, StopValue::Stop},
      {"a read error counts as the end of input", "junk\n", StopValue::None, true, StopValue::Stop},
      {"a last line is complete at a read error too", "CANCEL", StopValue::None, true,
       StopValue::Cancel},
      {"the end never replaces a reason already set", "", StopValue::Cancel, false,
       StopValue::Cancel},
      {"nor does a command: a signal's stop stands", "CANCEL\n", StopValue::Stop, false,
       StopValue::Stop},
  };
  for (const auto& c : cases) {
    // Chunks of 4096 give each of these short inputs in a single read.
    EXPECT_EQ(Read(c.input, 4096, c.before, c.failAtEnd), c.after) << c.why;
  }
}

// Only real changes of state count: for "PAUSE\nPAUSE\nRESUME\nCANCEL\n" the second PAUSE changes
// nothing, so the count is 2. Reading goes on after PAUSE and RESUME but not after STOP.
TEST(ReadCommands, PauseAndResumeAreCountedAndTheReadingGoesOn) {
  struct {
    const char* why;
    std::string input;
    StopValue after;
    uint32_t changes;
  } cases[] = {
      {"pause, resume, stop", "PAUSE\nRESUME\nSTOP\n", StopValue::Stop, 2},
      {"a repeated pause changes nothing", "PAUSE\nPAUSE\nRESUME\nCANCEL\n", StopValue::Cancel, 2},
      {"a resume while recording changes nothing", "RESUME\nPAUSE\nSTOP\n", StopValue::Stop, 1},
      {"stop while paused", "PAUSE\nSTOP\n", StopValue::Stop, 1},
      {"nothing after the stop is read", "STOP\nPAUSE\n", StopValue::Stop, 0},
      {"cancel still wins over a later stop", "PAUSE\nCANCEL\nSTOP\n", StopValue::Cancel, 1},
      {"the end of input while paused keeps the take", "PAUSE\n", StopValue::Stop, 1},
      {"a last pause without a line feed counts", "RESUME\nPAUSE", StopValue::Stop, 1},
      {"many in one read", "PAUSE\nRESUME\nPAUSE\nRESUME\nPAUSE\nSTOP\n", StopValue::Stop, 5},
  };
  for (const auto& c : cases) {
    for (size_t chunk :
         {static_cast<size_t>(4096), static_cast<size_t>(1), static_cast<size_t>(5)}) {
      uint32_t changes = 0;
      EXPECT_EQ(Read(c.input, chunk, StopValue::None, false, &changes), c.after)
          << c.why << ", chunks of " << chunk;
      EXPECT_EQ(changes, c.changes) << c.why << ", chunks of " << chunk;
    }
  }
}

// The line is 8 MiB of 'x' followed by CANCEL, delivered over 128 reads of 65536 bytes; it must be
// dropped whole, so STOP on the next line decides.
TEST(ReadCommands, LineOfSeveralMegabytesIsIgnoredWhole) {
  // A huge line that ends in a command word must not be split into one.
  std::string input(8 * 1024 * 1024, 'x');
  input += "CANCEL\nSTOP\n";
  EXPECT_EQ(Read(input, 65536), StopValue::Stop);
}

// At one byte per read, five reads cover "STOP\n"; the reader must make no sixth read, so `at`
// stays at 5 and the 100 trailing bytes go unread.
TEST(ReadCommands, NothingIsReadPastTheCommand) {
  Input input = {"STOP\n", 1, false, 0};
  input.data += std::string(100, 'x');
  ReadCommandsWith(ReadInput, &input, false);
  std::vector<SessionCommand> commands;
  TakeCommands(commands);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].input, SessionInput::Stop);
  EXPECT_EQ(input.at, 5u);
}

}  // namespace
