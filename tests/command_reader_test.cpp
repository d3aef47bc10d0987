#include "recorder/command_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Standard input as a string, handed out `chunk` bytes at a time; then the end of input,
// or a read error.
struct Input {
  std::string data;
  size_t chunk;
  bool failAtEnd;
  size_t at;
};

long ReadInput(void* context, char* buffer, size_t size) {
  Input& input = *static_cast<Input*>(context);
  if (input.at == input.data.size()) {
    return input.failAtEnd ? -1 : 0;
  }
  const size_t n = std::min(std::min(size, input.chunk), input.data.size() - input.at);
  std::memcpy(buffer, input.data.data() + input.at, n);
  input.at += n;
  return static_cast<long>(n);
}

StopValue Read(const std::string& data, size_t chunk, StopValue before = StopValue::None,
               bool failAtEnd = false, uint32_t* pauseChanges = nullptr) {
  Input input = {data, chunk, failAtEnd, 0};
  StopReason reason(before);
  PauseChanges changes(0);
  ReadCommandsWith(ReadInput, &input, reason, changes);
  if (pauseChanges != nullptr) {
    *pauseChanges = changes.load();
  }
  return reason.load();
}

// What the scanner finds in the input itself, before the end of input has its say: None
// means no command at all, which the reader then turns into Stop.
Command Scan(const std::string& data, size_t chunk) {
  CommandScanner scanner = {};
  for (size_t at = 0; at < data.size(); at += chunk) {
    const size_t size = std::min(chunk, data.size() - at);
    size_t used = 0;
    const Command found = ScanCommandBytes(scanner, data.data() + at, size, used);
    if (found != Command::None) {
      return found;
    }
    EXPECT_EQ(used, size) << "no command: every byte is scanned";
  }
  return FinishCommandBytes(scanner);
}

TEST(ScanCommandBytes, Table) {
  struct {
    const char* why;
    std::string input;
    Command found;
  } cases[] = {
      {"stop", "STOP\n", Command::Stop},
      {"cancel", "CANCEL\n", Command::Cancel},
      {"one trailing CR is removed", "STOP\r\nCANCEL\n", Command::Stop},
      {"cancel with CR", "CANCEL\r\nSTOP\n", Command::Cancel},
      {"two CRs are one too many", "STOP\r\r\nCANCEL\n", Command::Cancel},
      {"a CR alone is no command", "\r\nSTOP\n", Command::Stop},
      {"last line without a line feed", "CANCEL", Command::Cancel},
      {"stop as the very last bytes", "noise\nSTOP", Command::Stop},
      {"a CR at the very end", "noise\nSTOP\r", Command::Stop},
      {"lower case ignored", "stop\ncancel\nCANCEL\n", Command::Cancel},
      {"space before ignored", " STOP\nCANCEL\n", Command::Cancel},
      {"space after ignored", "CANCEL \nSTOP\n", Command::Stop},
      {"space after stop ignored too", "STOP \nCANCEL\n", Command::Cancel},
      {"a longer word ignored", "STOPPED\nCANCEL\n", Command::Cancel},
      {"a command word inside a longer line", "xSTOP\nCANCELx\nSTOP\n", Command::Stop},
      {"a long line that ends in a command word", "0123456789CANCEL\nSTOP\n", Command::Stop},
      {"a NUL byte is a byte", std::string("STOP\0\nCANCEL\n", 13), Command::Cancel},
      {"empty lines ignored", "\n\r\n\nCANCEL\n", Command::Cancel},
      {"the first command wins", "CANCEL\nSTOP\n", Command::Cancel},
      {"no command at all", "junk\n", Command::None},
      {"an unfinished junk line", "junk", Command::None},
      {"pause", "PAUSE\n", Command::Pause},
      {"resume with CR", "RESUME\r\n", Command::Resume},
      {"a word split over two lines is none", "PAUS\nE\nPAUSE\n", Command::Pause},
      {"pause as the last line without a line feed", "junk\nPAUSE", Command::Pause},
      {"lower case pause ignored", "pause\nResume\nSTOP\n", Command::Stop},
      {"a longer word ignored", "PAUSED\nRESUMED\nCANCEL\n", Command::Cancel},
      {"empty input", "", Command::None},
  };
  for (const auto& c : cases) {
    // A pipe can split a line anywhere: a byte at a time must find the same.
    for (size_t chunk : {c.input.size() + 1, static_cast<size_t>(1), static_cast<size_t>(3)}) {
      EXPECT_EQ(Scan(c.input, chunk), c.found) << c.why << ", chunks of " << chunk;
    }
  }
}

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
    EXPECT_EQ(Read(c.input, 4096, c.before, c.failAtEnd), c.after) << c.why;
  }
}

TEST(ScanCommandBytes, StopsRightAfterTheCommandsLineFeed) {
  CommandScanner scanner = {};
  const std::string data = "x\nPAUSE\r\nRESUME\nST";
  size_t used = 0;
  EXPECT_EQ(ScanCommandBytes(scanner, data.data(), data.size(), used), Command::Pause);
  EXPECT_EQ(used, 9u);
  size_t at = used;
  EXPECT_EQ(ScanCommandBytes(scanner, data.data() + at, data.size() - at, used), Command::Resume);
  EXPECT_EQ(used, 7u);
  at += used;
  EXPECT_EQ(ScanCommandBytes(scanner, data.data() + at, data.size() - at, used), Command::None);
  EXPECT_EQ(used, 2u);
  EXPECT_EQ(ScanCommandBytes(scanner, "OP\n", 3, used), Command::Stop);
}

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

TEST(ReadCommands, LineOfSeveralMegabytesIsIgnoredWhole) {
  // A huge line that ends in a command word must not be split into one.
  std::string input(8 * 1024 * 1024, 'x');
  input += "CANCEL\nSTOP\n";
  EXPECT_EQ(Read(input, 65536), StopValue::Stop);
}

TEST(ReadCommands, NothingIsReadPastTheCommand) {
  Input input = {"STOP\n", 1, false, 0};
  input.data += std::string(100, 'x');
  StopReason reason(StopValue::None);
  PauseChanges changes(0);
  ReadCommandsWith(ReadInput, &input, reason, changes);
  EXPECT_EQ(reason.load(), StopValue::Stop);
  EXPECT_EQ(input.at, 5u);
}

}  // namespace
