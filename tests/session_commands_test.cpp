/*
 * Checks the recorder's command reader. ParseCommand turns one line into a SessionCommand.
 * ReadCommandsWith pulls bytes through a caller-given read function, splits them into lines and
 * queues the lines that parse for TakeCommands. The input comes in uneven pieces, and the end of
 * input must add a QUIT.
 */
#include "recorder/command_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The input and path fields are checked only when command is true; for refused lines they are
// placeholders.
struct LineCase {
  const char* line;
  bool command;
  SessionInput input;
  const char* path;
};

// The cases pin the grammar: a keyword matched exactly and case-sensitively from the first byte,
// and START taking everything after one space as its path, spaces included. One trailing carriage
// return is dropped, so QUIT with two is refused. A tab, an empty path or a suffix such as ARMED
// refuses the line.
TEST(SessionCommands, ReadsEachLineAsOneCommandOrNone) {
  const LineCase cases[] = {
      {"START a.wav", true, SessionInput::Start, "a.wav"},
      {"START  two spaces.wav ", true, SessionInput::Start, " two spaces.wav "},
      {"START a.wav\r", true, SessionInput::Start, "a.wav"},
      {"START /tmp/\xd0\xb7\xd0\xb0\xd0\xbf\xd0\xb8\xd1\x81.wav", true, SessionInput::Start,
       "/tmp/\xd0\xb7\xd0\xb0\xd0\xbf\xd0\xb8\xd1\x81.wav"},
      {"START STOP", true, SessionInput::Start, "STOP"},
      {"START ", false, SessionInput::Start, ""},
      {"START", false, SessionInput::Start, ""},
      {"START\ta.wav", false, SessionInput::Start, ""},
      {"start a.wav", false, SessionInput::Start, ""},
      {"STOP", true, SessionInput::Stop, ""},
      {"CANCEL\r", true, SessionInput::Cancel, ""},
      {"PAUSE", true, SessionInput::Pause, ""},
      {"RESUME", true, SessionInput::Resume, ""},
      {"RELEASE", true, SessionInput::Release, ""},
      {"ARM", true, SessionInput::Arm, ""},
      {"QUIT", true, SessionInput::Quit, ""},
      {"QUIT\r\r", false, SessionInput::Quit, ""},
      {"ARMED", false, SessionInput::Arm, ""},
      {" STOP", false, SessionInput::Stop, ""},
      {"", false, SessionInput::Stop, ""},
  };
  for (const LineCase& c : cases) {
    SessionCommand command;
    EXPECT_EQ(ParseCommand(c.line, true, command), c.command) << c.line;
    if (c.command) {
      EXPECT_EQ(command.input, c.input) << c.line;
      EXPECT_EQ(command.path, c.path) << c.line;
    }
  }
}

// Standard input in pieces, as a pipe may deliver it.
struct Pieces {
  std::vector<std::string> pieces;
  size_t next;
};

// Hands out one piece per call and returns 0 once all are used, which the reader takes as the end
// of input.
long ReadPiece(void* context, char* buffer, size_t size) {
  Pieces* input = static_cast<Pieces*>(context);
  if (input->next == input->pieces.size()) {
    return 0;
  }
  const std::string& piece = input->pieces[input->next++];
  EXPECT_LE(piece.size(), size);
  std::memcpy(buffer, piece.data(), piece.size());
  return static_cast<long>(piece.size());
}

TEST(SessionCommands, CommandsSplitAcrossReadsComeInOrderAndTheEndIsQuit) {
  Pieces input = {{"STA", "RT one.wav\nSTOP\nnoise\nSTART "}, 0};
  // A line too long to be a command, which would read as a START if it were cut short.
  for (size_t length = 6; length <= kLongestCommandLine; length += 4000) {
    // Each pass adds 4000 characters until the line, counted from its 6-byte START prefix, is
    // longer than kLongestCommandLine, so the reader must drop it.
    input.pieces.push_back(std::string(4000, 'x'));
  }
  input.pieces.push_back("\nSTART two.wav\nCANC");
  input.pieces.push_back("EL");
  ReadCommandsWith(ReadPiece, &input, true);
  std::vector<SessionCommand> got;
  TakeCommands(got);
  const SessionInput expected[] = {SessionInput::Start, SessionInput::Stop, SessionInput::Start,
                                   SessionInput::Cancel, SessionInput::Quit};
  ASSERT_EQ(got.size(), sizeof expected / sizeof *expected);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].input, expected[i]) << i;
  }
  EXPECT_EQ(got[0].path, "one.wav");
  EXPECT_EQ(got[2].path, "two.wav");
  TakeCommands(got);
  EXPECT_TRUE(got.empty()) << "each command is taken once";
}

}  // namespace
