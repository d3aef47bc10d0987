#include "recorder/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
  return result == CommandLineResult::Record ? args[line.outputIndex - 1] : "";
}

struct PathCase {
  const char* why;
  std::vector<const char*> args;  // without the program name
  const char* path;               // "" when the path is missing
};

TEST(ParseCommandLine, OutputPath) {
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

TEST(ParseCommandLine, InvalidValues) {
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
  EXPECT_EQ(line.outputIndex, 17);
}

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
    ASSERT_EQ(Parse(args, line, badOption), CommandLineResult::Record) << args[1];
    EXPECT_EQ(line.format.format, c.format) << args[1];
    EXPECT_EQ(line.format.opusKbps, c.kbps) << args[1];
    EXPECT_EQ(line.protocol, 2) << "the format is an option of protocol 2";
  }
}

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

}  // namespace
