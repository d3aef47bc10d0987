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
               bool failAtEnd = false) {
  Input input = {data, chunk, failAtEnd, 0};
  StopReason reason(before);
  ReadCommandsWith(ReadInput, &input, reason);
  return reason.load();
}

// What the scanner finds in the input itself, before the end of input has its say: None
// means no command at all, which the reader then turns into Stop.
StopValue Scan(const std::string& data, size_t chunk) {
  CommandScanner scanner = {};
  for (size_t at = 0; at < data.size(); at += chunk) {
    const StopValue found =
        ScanCommandBytes(scanner, data.data() + at, std::min(chunk, data.size() - at));
    if (found != StopValue::None) {
      return found;
    }
  }
  return FinishCommandBytes(scanner);
}

TEST(ScanCommandBytes, Table) {
  struct {
    const char* why;
    std::string input;
    StopValue found;
  } cases[] = {
      {"stop", "STOP\n", StopValue::Stop},
      {"cancel", "CANCEL\n", StopValue::Cancel},
      {"one trailing CR is removed", "STOP\r\nCANCEL\n", StopValue::Stop},
      {"cancel with CR", "CANCEL\r\nSTOP\n", StopValue::Cancel},
      {"two CRs are one too many", "STOP\r\r\nCANCEL\n", StopValue::Cancel},
      {"a CR alone is no command", "\r\nSTOP\n", StopValue::Stop},
      {"last line without a line feed", "CANCEL", StopValue::Cancel},
      {"stop as the very last bytes", "noise\nSTOP", StopValue::Stop},
      {"a CR at the very end", "noise\nSTOP\r", StopValue::Stop},
      {"lower case ignored", "stop\ncancel\nCANCEL\n", StopValue::Cancel},
      {"space before ignored", " STOP\nCANCEL\n", StopValue::Cancel},
      {"space after ignored", "CANCEL \nSTOP\n", StopValue::Stop},
      {"space after stop ignored too", "STOP \nCANCEL\n", StopValue::Cancel},
      {"a longer word ignored", "STOPPED\nCANCEL\n", StopValue::Cancel},
      {"a command word inside a longer line", "xSTOP\nCANCELx\nSTOP\n", StopValue::Stop},
      {"a long line that ends in a command word", "0123456789CANCEL\nSTOP\n", StopValue::Stop},
      {"a NUL byte is a byte", std::string("STOP\0\nCANCEL\n", 13), StopValue::Cancel},
      {"empty lines ignored", "\n\r\n\nCANCEL\n", StopValue::Cancel},
      {"the first command wins", "CANCEL\nSTOP\n", StopValue::Cancel},
      {"no command at all", "junk\n", StopValue::None},
      {"an unfinished junk line", "junk", StopValue::None},
      {"empty input", "", StopValue::None},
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
  ReadCommandsWith(ReadInput, &input, reason);
  EXPECT_EQ(reason.load(), StopValue::Stop);
  EXPECT_EQ(input.at, 5u);
}

}  // namespace
