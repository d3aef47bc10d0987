/*
 * Checks ParseCommandLine against tables of argument lists: where the output path comes from,
 * which values are refused and which option is blamed, what each field holds after a good parse,
 * which protocol is inferred, and which run mode wins when several are asked for. Each case goes
 * through Parse, which prepends a program name so indices match a real argv. The last two tests
 * tie the option table to the README, whose option rows must follow Options() in order and whose
 * protocol rows must first name each option under its since number.
 */
#include "recorder/command_line.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "recorder/option_table.h"

namespace {

// The program name at argv[0] makes outputIndex count within the real argv, so a caller subtracts
// one to index its own args.
CommandLineResult Parse(const std::vector<const char*>& args, CommandLine& line,
                        std::string& badOption) {
  std::vector<const char*> argv = {"orlenda-recorder"};
  argv.insert(argv.end(), args.begin(), args.end());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), line, badOption);
}

// The path that the parse gives, "" when it is missing.
std::string PathOf(const std::vector<const char*>& args) {
  CommandLine line;
  std::string badOption;
  const CommandLineResult result = Parse(args, line, badOption);
  // outputIndex points at the path's value in argv: for {"--output", "a.wav"} it is 2, and args[1]
  // is "a.wav". Any result other than Record reads here as a missing path.
  return result == CommandLineResult::Record ? args[line.outputIndex - 1] : "";
}

struct PathCase {
  const char* why;
  std::vector<const char*> args;  // without the program name
  const char* path;               // "" when the path is missing
};

TEST(ParseCommandLine, OutputPath) {
  // In protocol 1 the first exact --output decides the path. Its next argument is taken verbatim,
  // even when empty or option-like; an empty value ends the search with no path; later --output
  // options are ignored. An argument consumed as another option's value, as after --title, is
  // never matched.
  const PathCase cases[] = {
      {"no arguments", {}, ""},
      {"option alone, as the last argument", {"--output"}, ""},
      {"plain option and value", {"--output", "a.wav"}, "a.wav"},
      {"option last after other arguments", {"x", "y", "--output"}, ""},
      {"empty value does not send the search on", {"--output", "", "--output", "b.wav"}, ""},
      {"first option wins, others ignored",
       {"-v", "--output", "a.wav", "--output", "b.wav"},
       "a.wav"},
      {"the value is never examined as an option", {"--output", "--output"}, "--output"},
      {"a value equal to the option, then more", {"--output", "--output", "c.wav"}, "--output"},
      {"capitals do not match", {"--OUTPUT", "a.wav"}, ""},
      {"joined by an equals sign does not match", {"--output=a.wav"}, ""},
      {"joined, then a real option", {"--output=a.wav", "--output", "b.wav"}, "b.wav"},
      {"a longer option does not match", {"--outputs", "a.wav"}, ""},
      {"a shorter option does not match", {"--outpu", "a.wav"}, ""},
      {"value with spaces kept as it is", {"--output", " my file.wav "}, " my file.wav "},
      {"a value that looks like an option", {"--output", "-x"}, "-x"},
      {"an option's value that reads --output is no option",
       {"--title", "--output", "--output", "t.wav"},
       "t.wav"},
      {"a path that reads like an option is no option",
       {"--output", "--no-overlay"},
       "--no-overlay"},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(PathOf(c.args), c.path) << c.why;
  }
}

struct ValueCase {
  const char* why;
  std::vector<const char*> args;
  const char* badOption;  // "" when the command line is good
};

// With --protocol 1 named, any option this table treats as protocol 2 (a later --max-seconds,
// --no-overlay, --session, --stream, --speech-events, --format) is reported as a bad value for
// --protocol, while --list-devices stays allowed.
TEST(ParseCommandLine, InvalidValues) {
  // Numbers are plain digits with an optional fraction that has digits on both sides of the point.
  // A sign, an exponent, a comma, a trailing space or zero is refused, as is any value over a
  // million seconds. A path may not hold a line feed or carriage return, yet a later --output
  // passed over in protocol 1 is never checked. --pre-roll takes whole milliseconds up to 5000,
  // --stream-rate only 16000 or 24000, and --bitrate 6 to 256.
  const ValueCase cases[] = {
      {"a limit and an end on silence", {"--max-seconds", "2.5", "--stop-after-silence", "1"}, ""},
      {"a value at the end is missing", {"--output", "a.wav", "--device"}, "--device"},
      {"an empty device", {"--device", "", "--output", "a.wav"}, "--device"},
      {"zero seconds", {"--max-seconds", "0"}, "--max-seconds"},
      {"zero with a fraction", {"--max-seconds", "0.000"}, "--max-seconds"},
      {"a sign", {"--max-seconds", "+3"}, "--max-seconds"},
      {"a negative number", {"--stop-after-silence", "-1"}, "--stop-after-silence"},
      {"an exponent", {"--max-seconds", "1e3"}, "--max-seconds"},
      {"a comma as the decimal mark", {"--max-seconds", "1,5"}, "--max-seconds"},
      {"a full stop with no digits after it", {"--max-seconds", "2."}, "--max-seconds"},
      {"no digits before the full stop", {"--max-seconds", ".5"}, "--max-seconds"},
      {"a trailing space", {"--max-seconds", "2 "}, "--max-seconds"},
      {"beyond a million seconds", {"--max-seconds", "1000000.5"}, "--max-seconds"},
      {"a run of digits that would overflow",
       {"--max-seconds", "99999999999999999999999"},
       "--max-seconds"},
      {"not a number", {"--stop-after-silence", "soon"}, "--stop-after-silence"},
      {"an unknown monitor", {"--overlay-monitor", "second"}, "--overlay-monitor"},
      {"the monitor in capitals", {"--overlay-monitor", "Cursor"}, "--overlay-monitor"},
      {"an empty title is a title", {"--title", "", "--output", "a.wav"}, ""},
      {"a text option at the end", {"--output", "a.wav", "--paused-status"}, "--paused-status"},
      {"the first bad value is the one named", {"--max-seconds", "x", "--device"}, "--max-seconds"},
      {"a path with a line feed would split STOPPED", {"--output", "a\nb.wav"}, "--output"},
      {"a path ending in a carriage return", {"--output", "a.wav\r"}, "--output"},
      {"a later --output is passed over, line feed and all",
       {"--output", "a.wav", "--output", "b\n"},
       ""},
      {"a protocol this recorder does not speak", {"--protocol", "3"}, "--protocol"},
      {"protocol zero", {"--protocol", "0", "--output", "a.wav"}, "--protocol"},
      {"a protocol with a leading zero", {"--protocol", "02"}, "--protocol"},
      {"an empty protocol", {"--protocol", "", "--output", "a.wav"}, "--protocol"},
      {"the protocol's value missing", {"--output", "a.wav", "--protocol"}, "--protocol"},
      {"protocol 1 cannot have a later option",
       {"--protocol", "1", "--output", "a.wav", "--max-seconds", "3"},
       "--protocol"},
      {"protocol 1 cannot hide the overlay", {"--no-overlay", "--protocol", "1"}, "--protocol"},
      {"protocol 1 lists the devices as any other", {"--protocol", "1", "--list-devices"}, ""},
      {"a session names no output", {"--session", "--output", "a.wav"}, "--session"},
      {"an output before the session", {"--output", "a.wav", "--session"}, "--session"},
      {"an empty output beside a session", {"--output", "", "--session"}, "--session"},
      {"a pre-roll of nothing", {"--session", "--pre-roll", "0"}, ""},
      {"the longest pre-roll", {"--session", "--pre-roll", "5000"}, ""},
      {"a pre-roll past five seconds", {"--session", "--pre-roll", "5001"}, "--pre-roll"},
      {"a pre-roll in fractions", {"--session", "--pre-roll", "2.5"}, "--pre-roll"},
      {"a signed pre-roll", {"--session", "--pre-roll", "-1"}, "--pre-roll"},
      {"an empty pre-roll", {"--session", "--pre-roll", ""}, "--pre-roll"},
      {"a pre-roll at the end", {"--session", "--pre-roll"}, "--pre-roll"},
      {"a release after zero seconds", {"--session", "--release-after", "0"}, "--release-after"},
      {"a release after part of a second", {"--session", "--release-after", "0.5"}, ""},
      {"protocol 1 has no session", {"--protocol", "1", "--session"}, "--protocol"},
      {"a stream at 16 kHz", {"--output", "a.wav", "--stream", "--stream-rate", "16000"}, ""},
      {"a stream at 24 kHz", {"--session", "--stream", "--stream-rate", "24000"}, ""},
      {"a stream at 48 kHz", {"--output", "a.wav", "--stream-rate", "48000"}, "--stream-rate"},
      {"a stream rate in kHz", {"--output", "a.wav", "--stream-rate", "16"}, "--stream-rate"},
      {"a stream rate at the end", {"--output", "a.wav", "--stream-rate"}, "--stream-rate"},
      {"protocol 1 has no stream",
       {"--protocol", "1", "--output", "a.wav", "--stream"},
       "--protocol"},
      {"protocol 1 has no speech events",
       {"--protocol", "1", "--output", "a.wav", "--speech-events"},
       "--protocol"},
      {"an unknown format", {"--output", "a.mp3", "--format", "mp3"}, "--format"},
      {"the format in capitals", {"--output", "a.flac", "--format", "FLAC"}, "--format"},
      {"an empty format", {"--output", "a.wav", "--format", ""}, "--format"},
      {"the lowest bit rate", {"--output", "a.ogg", "--bitrate", "6"}, ""},
      {"the highest bit rate", {"--output", "a.ogg", "--bitrate", "256"}, ""},
      {"a bit rate below six", {"--output", "a.ogg", "--bitrate", "5"}, "--bitrate"},
      {"a bit rate past 256", {"--output", "a.ogg", "--bitrate", "257"}, "--bitrate"},
      {"a bit rate in bits per second", {"--output", "a.ogg", "--bitrate", "24000"}, "--bitrate"},
      {"a bit rate with a unit", {"--output", "a.ogg", "--bitrate", "24k"}, "--bitrate"},
      {"a bit rate at the end", {"--output", "a.ogg", "--bitrate"}, "--bitrate"},
      {"protocol 1 has one format", {"--protocol", "1", "--format", "wav"}, "--protocol"},
  };
  for (const ValueCase& c : cases) {
    CommandLine line;
    std::string badOption;
    const CommandLineResult result = Parse(c.args, line, badOption);
    // InvalidValue must come back exactly when a bad option is expected, and the named option must
    // match, so a good line leaves badOption empty.
    EXPECT_EQ(result == CommandLineResult::InvalidValue, c.badOption[0] != '\0') << c.why;
    EXPECT_EQ(badOption, c.badOption) << c.why;
  }
}

TEST(ParseCommandLine, TakesEveryValue) {
  CommandLine line;
  std::string badOption;
  ASSERT_EQ(Parse({"--device", "mic2.monitor", "--max-seconds", "90.25", "--stop-after-silence",
                   "1.5", "--overlay-monitor", "cursor", "--no-overlay", "--title", "Diktat „ü”",
                   "--status", "Aufnahme", "--paused-status", "Pause", "--output", "a.wav"},
                  line, badOption),
            CommandLineResult::Record);
  EXPECT_EQ(line.device, "mic2.monitor");
  EXPECT_DOUBLE_EQ(line.maxSeconds, 90.25);
  EXPECT_DOUBLE_EQ(line.silenceSeconds, 1.5);
  EXPECT_EQ(line.overlayMonitor, OverlayMonitor::Cursor);
  EXPECT_TRUE(line.noOverlay);
  EXPECT_TRUE(line.hasTitle && line.hasStatus && line.hasPausedStatus);
  EXPECT_EQ(line.title, "Diktat „ü”");
  EXPECT_EQ(line.status, "Aufnahme");
  EXPECT_EQ(line.pausedStatus, "Pause");
  // The sixteen arguments before "a.wav" plus the program name put the path at argv[17].
  EXPECT_EQ(line.outputIndex, 17);
}

// Zero for maxSeconds and silenceSeconds can only mean "not given", since an explicit zero is
// refused as invalid.
TEST(ParseCommandLine, OnlyOutputKeepsEveryDefault) {
  CommandLine line;
  std::string badOption;
  ASSERT_EQ(Parse({"--output", "a.wav"}, line, badOption), CommandLineResult::Record);
  EXPECT_EQ(line.device, "");
  EXPECT_EQ(line.maxSeconds, 0.0);
  EXPECT_EQ(line.silenceSeconds, 0.0);
  EXPECT_EQ(line.overlayMonitor, OverlayMonitor::Primary);
  EXPECT_FALSE(line.noOverlay || line.hasTitle || line.hasStatus || line.hasPausedStatus);
  EXPECT_FALSE(line.session);
  EXPECT_EQ(line.prerollMs, 500u);
  EXPECT_DOUBLE_EQ(line.releaseAfterSeconds, 120.0);
  EXPECT_FALSE(line.stream || line.speechEvents);
  EXPECT_EQ(line.streamRate, 16000u);
  EXPECT_EQ(line.format.format, TakeFormat::Wav);
  EXPECT_EQ(line.format.opusKbps, 24u);
}

// Stream options alone, with no --protocol, move the parse to protocol 2.
TEST(ParseCommandLine, TakesTheStreamOptions) {
  CommandLine line;
  std::string badOption;
  ASSERT_EQ(Parse({"--stream", "--stream-rate", "24000", "--speech-events", "--output", "a.wav"},
                  line, badOption),
            CommandLineResult::Record);
  EXPECT_TRUE(line.stream && line.speechEvents);
  EXPECT_EQ(line.streamRate, 24000u);
  EXPECT_EQ(line.protocol, 2);
}

struct FormatCase {
  std::vector<const char*> args;
  TakeFormat format;
  uint32_t kbps;
};

TEST(ParseCommandLine, TakesTheFormatAndBitRate) {
  // --bitrate accepts leading zeros ("016" is 16), though --protocol refuses them. With protocol 2
  // only implied, a later --format replaces an earlier one, and --bitrate keeps its value whatever
  // the format.
  const FormatCase cases[] = {
      {{"--format", "wav"}, TakeFormat::Wav, 24},
      {{"--format", "flac"}, TakeFormat::Flac, 24},
      {{"--format", "opus"}, TakeFormat::Opus, 24},
      {{"--format", "opus", "--bitrate", "016"}, TakeFormat::Opus, 16},
      {{"--bitrate", "64", "--format", "opus", "--format", "flac"}, TakeFormat::Flac, 64},
  };
  for (const FormatCase& c : cases) {
    std::vector<const char*> args = c.args;
    args.push_back("--output");
    args.push_back("a");
    CommandLine line;
    std::string badOption;
    // args[1] is the first option's value, which is enough to tell the cases apart in a failure
    // message.
    ASSERT_EQ(Parse(args, line, badOption), CommandLineResult::Record) << args[1];
    EXPECT_EQ(line.format.format, c.format) << args[1];
    EXPECT_EQ(line.format.opusKbps, c.kbps) << args[1];
    EXPECT_EQ(line.protocol, 2) << "the format is an option of protocol 2";
  }
}

// A session needs no --output; --pre-roll accepts leading zeros ("0250" is 250 ms), and
// --release-after accepts a fraction.
TEST(ParseCommandLine, TakesTheSessionValues) {
  CommandLine line;
  std::string badOption;
  ASSERT_EQ(Parse({"--session", "--pre-roll", "0250", "--release-after", "1.5"}, line, badOption),
            CommandLineResult::Session);
  EXPECT_TRUE(line.session);
  EXPECT_EQ(line.prerollMs, 250u);
  EXPECT_DOUBLE_EQ(line.releaseAfterSeconds, 1.5);
}

struct ProtocolCase {
  const char* why;
  std::vector<const char*> args;
  int protocol;
};

TEST(ParseCommandLine, SpokenProtocol) {
  // The protocol is 1 unless --protocol 2 is named or a protocol-2 option appears as an option;
  // arguments consumed as values, or joined to a value with '=', do not count.
  const ProtocolCase cases[] = {
      {"only the path: the original protocol", {"--output", "a.wav"}, 1},
      {"named 1", {"--protocol", "1", "--output", "a.wav"}, 1},
      {"named 2", {"--output", "a.wav", "--protocol", "2"}, 2},
      {"an option of protocol 2 without --protocol", {"--output", "a.wav", "--device", "m"}, 2},
      {"no overlay is an option of protocol 2", {"--no-overlay", "--output", "a.wav"}, 2},
      {"the stream is an option of protocol 2", {"--stream", "--output", "a.wav"}, 2},
      {"speech events are too", {"--output", "a.wav", "--speech-events"}, 2},
      {"a path that reads like a later option", {"--output", "--no-overlay"}, 1},
      {"a title's value that reads --protocol", {"--title", "--protocol", "--output", "a"}, 2},
      {"ignored arguments are no options", {"-v", "--device=x", "--output", "a.wav"}, 1},
  };
  for (const ProtocolCase& c : cases) {
    CommandLine line;
    std::string badOption;
    ASSERT_EQ(Parse(c.args, line, badOption), CommandLineResult::Record) << c.why;
    EXPECT_EQ(line.protocol, c.protocol) << c.why;
  }
}

struct ModeCase {
  const char* why;
  std::vector<const char*> args;
  CommandLineResult result;
};

TEST(ParseCommandLine, RunsThatNeedNoPath) {
  // Precedence traced from the cases: a bad value beats --help, --help beats --version, --version
  // beats --list-devices, and that beats a take or a session. A path spelled like a mode option is
  // only a path.
  const ModeCase cases[] = {
      {"the device list", {"--list-devices"}, CommandLineResult::ListDevices},
      {"the device list wins over a take",
       {"--output", "a.wav", "--list-devices"},
       CommandLineResult::ListDevices},
      {"the version", {"--version"}, CommandLineResult::ShowVersion},
      {"help wins over the version", {"--version", "--help"}, CommandLineResult::ShowHelp},
      {"the version wins over the list",
       {"--list-devices", "--version"},
       CommandLineResult::ShowVersion},
      {"a path named --help is a path", {"--output", "--help"}, CommandLineResult::Record},
      {"a bad value wins over help",
       {"--help", "--max-seconds", "0"},
       CommandLineResult::InvalidValue},
      {"nothing at all", {}, CommandLineResult::MissingPath},
      {"a session needs no path", {"--session"}, CommandLineResult::Session},
      {"a session with the take options",
       {"--device", "mic", "--max-seconds", "30", "--session", "--pre-roll", "300"},
       CommandLineResult::Session},
      {"help wins over a session", {"--session", "--help"}, CommandLineResult::ShowHelp},
      {"a path that reads --session is a path",
       {"--output", "--session"},
       CommandLineResult::Record},
  };
  for (const ModeCase& c : cases) {
    CommandLine line;
    std::string badOption;
    EXPECT_EQ(Parse(c.args, line, badOption), c.result) << c.why;
  }
}

struct StrictCase {
  const char* why;
  std::vector<const char*> args;
  CommandLineResult result;
  const char* badOption;  // "" when the command line is good
};

TEST(ParseCommandLine, UnknownAndRepeatedOptions) {
  // Unknown options are ignored unless --protocol 2 is named somewhere on the line, and only the
  // last --protocol counts for this. Under a named protocol 2, the first fault in argument order,
  // unknown or invalid, is reported, even ahead of --help. Arguments not starting with "--" or
  // "-x", such as "stray" and "-", stay ignored. Repeats are refused only under a named protocol
  // 2, where even an --output with an empty value counts as given.
  const StrictCase cases[] = {
      {"protocol 1 ignores what it does not know",
       {"--no-such-option", "--output", "a.wav"},
       CommandLineResult::Record,
       ""},
      {"and so does a parent that names no protocol",
       {"--device", "m", "--no-such-option", "--output", "a.wav"},
       CommandLineResult::Record,
       ""},
      {"a named protocol 2 refuses it",
       {"--protocol", "2", "--no-such-option", "--output", "a.wav"},
       CommandLineResult::UnknownOption,
       "--no-such-option"},
      {"wherever --protocol comes",
       {"--output", "a.wav", "--no-such-option", "--protocol", "2"},
       CommandLineResult::UnknownOption,
       "--no-such-option"},
      {"an option joined to its value is no option of the table",
       {"--protocol", "2", "--output=a.wav"},
       CommandLineResult::UnknownOption,
       "--output=a.wav"},
      {"capitals do not match",
       {"--protocol", "2", "--output", "a.wav", "--Device", "m"},
       CommandLineResult::UnknownOption,
       "--Device"},
      {"a short option too", {"--protocol", "2", "-v"}, CommandLineResult::UnknownOption, "-v"},
      {"an argument that is no option is still ignored",
       {"--protocol", "2", "stray", "-", "--output", "a.wav"},
       CommandLineResult::Record,
       ""},
      {"a value that looks like an option is a value",
       {"--protocol", "2", "--title", "--no-such-option", "--output", "a.wav"},
       CommandLineResult::Record,
       ""},
      {"the last --protocol is the one named",
       {"--protocol", "2", "--protocol", "1", "--no-such-option", "--output", "a.wav"},
       CommandLineResult::Record,
       ""},
      {"an invalid --protocol names none",
       {"--protocol", "7", "--no-such-option"},
       CommandLineResult::InvalidValue,
       "--protocol"},
      {"the first fault in order is the one named",
       {"--protocol", "2", "--bogus", "--max-seconds", "0"},
       CommandLineResult::UnknownOption,
       "--bogus"},
      {"a bad value before an unknown option",
       {"--protocol", "2", "--max-seconds", "0", "--bogus"},
       CommandLineResult::InvalidValue,
       "--max-seconds"},
      {"even with --help",
       {"--help", "--protocol", "2", "--bogus"},
       CommandLineResult::UnknownOption,
       "--bogus"},
      {"protocol 1: a later --output is passed over",
       {"--output", "a.wav", "--output", "b.wav"},
       CommandLineResult::Record,
       ""},
      {"protocol 1: a later --format wins",
       {"--format", "wav", "--format", "flac", "--output", "a.wav"},
       CommandLineResult::Record,
       ""},
      {"protocol 2: a second --output",
       {"--protocol", "2", "--output", "a.wav", "--output", "b.wav"},
       CommandLineResult::RepeatedOption,
       "--output"},
      {"protocol 2: a second --format",
       {"--format", "wav", "--protocol", "2", "--output", "a", "--format", "flac"},
       CommandLineResult::RepeatedOption,
       "--format"},
      {"protocol 2: a flag twice",
       {"--protocol", "2", "--no-overlay", "--output", "a", "--no-overlay"},
       CommandLineResult::RepeatedOption,
       "--no-overlay"},
      {"protocol 2: --protocol twice",
       {"--protocol", "2", "--protocol", "2", "--output", "a"},
       CommandLineResult::RepeatedOption,
       "--protocol"},
      {"protocol 2: an --output without a value, then another",
       {"--protocol", "2", "--output", "", "--output", "b.wav"},
       CommandLineResult::RepeatedOption,
       "--output"},
  };
  for (const StrictCase& c : cases) {
    CommandLine line;
    std::string badOption;
    EXPECT_EQ(Parse(c.args, line, badOption), c.result) << c.why;
    EXPECT_EQ(badOption, c.badOption) << c.why;
  }
}

struct ErrorCase {
  CommandLineResult result;
  const char* badOption;
  const char* text;
};

TEST(CommandLineErrorText, Table) {
  // Control characters in the named option (line feed, carriage return, DEL) print as '?', while
  // UTF-8 bytes pass through, so the message stays on one line.
  const ErrorCase cases[] = {
      {CommandLineResult::MissingPath, "", "missing --output path"},
      {CommandLineResult::InvalidValue, "--device", "invalid value for --device"},
      {CommandLineResult::UnknownOption, "--no-such-option", "unknown option --no-such-option"},
      {CommandLineResult::UnknownOption, "--a\nb\rc\x7f", "unknown option --a?b?c?"},
      {CommandLineResult::UnknownOption, "--t\xc3\xa4tig", "unknown option --t\xc3\xa4tig"},
      {CommandLineResult::RepeatedOption, "--output", "repeated option --output"},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(CommandLineErrorText(c.result, c.badOption), c.text) << c.badOption;
  }
}

// The README's rows of a table whose heading row is `heading`: each row's cells.
std::vector<std::vector<std::string>> ReadmeTable(const std::string& heading) {
  // Scans the source tree's README.md for the line equal to heading, skips separator rows, and
  // stops at the first line that is empty or does not start with '|'. A missing file or heading
  // gives no rows.
  std::ifstream file(ORLENDA_SOURCE_DIR "/README.md");
  std::vector<std::vector<std::string>> rows;
  std::string text;
  bool inside = false;
  while (std::getline(file, text)) {
    // Lines before the heading are skipped, and the heading itself is not returned as a row.
    if (text == heading) {
      inside = true;
      continue;
    }
    // rfind with a start of 0 is a starts-with test for the separator row.
    if (!inside || text.rfind("|---", 0) == 0) {
      continue;
    }
    if (text.empty() || text[0] != '|') {
      break;
    }
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < text.size(); ++i) {
      // An escaped \| stays inside the cell with its backslash, so "`--format wav\|flac\|opus`" is
      // one cell. Cells keep their surrounding spaces, and text after the last '|' is dropped.
      if (text[i] == '|' && text[i - 1] != '\\') {
        cells.push_back(cell);
        cell.clear();
      } else {
        cell += text[i];
      }
    }
    rows.push_back(cells);
  }
  return rows;
}

// The option that a README cell names first: "`--format wav\|flac\|opus`" is --format.
std::string OptionOfCell(const std::string& cell) {
  // With no "`--" in the cell, start is npos and the empty result is returned before the substring
  // is used; otherwise the name runs up to the next space or backtick.
  const size_t start = cell.find("`--");
  const size_t end = cell.find_first_of(" `", start + 1);
  return start == std::string::npos ? "" : cell.substr(start + 1, end - start - 1);
}

TEST(OptionTable, TheReadmeListsEveryOptionInTheTablesOrder) {
  // This fails if the README adds, drops or reorders an option relative to Options().
  std::vector<std::string> readme;
  for (const std::vector<std::string>& row : ReadmeTable("| option | what it does |")) {
    readme.push_back(OptionOfCell(row.at(0)));
  }
  std::vector<std::string> table;
  for (const OptionSpec& option : Options()) {
    table.push_back(option.name);
  }
  EXPECT_EQ(readme, table);
}

TEST(OptionTable, TheReadmeNamesEachOptionInItsProtocolsRow) {
  const std::vector<std::vector<std::string>> rows = ReadmeTable("| N | program | what it added |");
  ASSERT_FALSE(rows.empty());
  // The first protocol row whose third cell quotes the option must carry its since number. Cells
  // keep the spaces inside the pipes, so a since of 2 must match " 2 ". at() throws, and so fails
  // the test, when a row has fewer than three cells.
  for (const OptionSpec& option : Options()) {
    const std::string quoted = std::string("`") + option.name + "`";
    std::string came;
    for (const std::vector<std::string>& row : rows) {
      if (came.empty() && row.at(2).find(quoted) != std::string::npos) {
        came = row.at(0);
      }
    }
    EXPECT_EQ(came, " " + std::to_string(option.since) + " ") << option.name;
  }
}

}  // namespace
