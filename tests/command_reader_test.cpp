#include "recorder/command_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

struct Case {
  const char* why;
  std::string input;
  StopValue reason;
  std::string unread;  // what the reader must leave in the stream
};

TEST(ReadCommands, Table) {
  const Case cases[] = {
      {"stop", "STOP\n", StopValue::Stop, ""},
      {"cancel", "CANCEL\n", StopValue::Cancel, ""},
      {"one trailing CR is removed", "STOP\r\n", StopValue::Stop, ""},
      {"two CRs are one too many", "STOP\r\r\nCANCEL\n", StopValue::Cancel, ""},
      {"last line without a line feed", "CANCEL", StopValue::Cancel, ""},
      {"stop as the very last bytes", "noise\nSTOP", StopValue::Stop, ""},
      {"lower case ignored", "stop\ncancel\nCANCEL\n", StopValue::Cancel, ""},
      {"space before ignored", " STOP\nCANCEL\n", StopValue::Cancel, ""},
      {"space after ignored", "CANCEL \nSTOP\n", StopValue::Stop, ""},
      {"a longer word ignored", "STOPPED\nCANCEL\n", StopValue::Cancel, ""},
      {"empty lines ignored", "\n\r\n\nCANCEL\n", StopValue::Cancel, ""},
      {"the first command wins", "CANCEL\nSTOP\n", StopValue::Cancel, "STOP\n"},
      {"nothing read past the command", "STOP\nmore\n", StopValue::Stop, "more\n"},
      {"end of input without a command", "junk\n", StopValue::Stop, ""},
      {"empty input", "", StopValue::Stop, ""},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.input);
    StopReason reason(StopValue::None);
    ReadCommandsFrom(in, reason);
    EXPECT_EQ(reason.load(), c.reason) << c.why;
    std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rest, c.unread) << c.why;
  }
}

TEST(ReadCommands, EndOfInputNeverOverridesAReasonAlreadySet) {
  std::istringstream in("");
  StopReason reason(StopValue::Cancel);
  ReadCommandsFrom(in, reason);
  EXPECT_EQ(reason.load(), StopValue::Cancel);
}

TEST(ReadCommands, ReadErrorCountsAsEndOfInput) {
  std::istringstream in("CANCEL\n");
  in.setstate(std::ios::badbit);
  StopReason reason(StopValue::None);
  ReadCommandsFrom(in, reason);
  EXPECT_EQ(reason.load(), StopValue::Stop);
}

TEST(ReadCommands, LineOfSeveralMegabytesIsIgnoredWhole) {
  // A huge line that ends in a command word must not be split into one.
  std::string input(8 * 1024 * 1024, 'x');
  input += "CANCEL\nSTOP\n";
  std::istringstream in(input);
  StopReason reason(StopValue::None);
  ReadCommandsFrom(in, reason);
  EXPECT_EQ(reason.load(), StopValue::Stop);
}

}  // namespace
