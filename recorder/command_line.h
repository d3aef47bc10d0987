#pragma once

#include <cstdint>
#include <string>

#include "capture/take_format.h"
#include "overlay/overlay_options.h"

// What the command line asks for: each member as a run without the option has it. Every
// option that takes a value takes the next argument, whatever it looks like.
struct CommandLine {
  int outputIndex = 0;          // argv index of the first --output's value; 0 when there is none
  bool outputGiven = false;     // some --output, with a value or without
  std::string device;           // --device: an id or a name; empty for the default microphone
  double maxSeconds = 0.0;      // --max-seconds; 0 for no limit
  double silenceSeconds = 0.0;  // --stop-after-silence; 0 for no end on silence
  OverlayMonitor overlayMonitor = OverlayMonitor::Primary;
  bool noOverlay = false;
  bool hasTitle = false, hasStatus = false, hasPausedStatus = false;
  std::string title, status, pausedStatus;  // UTF-8
  bool session = false;                     // --session: many takes, each begun by START
  uint32_t prerollMs = 500;                 // --pre-roll: 0 to 5000
  double releaseAfterSeconds = 120.0;       // --release-after
  bool stream = false;                      // --stream: AUDIO lines while a take records
  uint32_t streamRate = kTakeRate;          // --stream-rate: the take's rate or 24000
  bool speechEvents = false;                // --speech-events: SPEECH lines
  TakeFormatChoice format = {TakeFormat::Wav, kDefaultOpusKbps};  // --format and --bitrate
  bool listDevices = false;
  bool showVersion = false;
  bool showHelp = false;
  int protocol = 1;  // the protocol the run speaks: --protocol's, else the one its options need
};

enum class CommandLineResult {
  Record,          // record into argv[outputIndex]
  Session,         // --session: no --output; the takes come with START
  ListDevices,     // --list-devices
  ShowVersion,     // --version
  ShowHelp,        // --help
  MissingPath,     // no --output, or an empty value
  InvalidValue,    // an option's value is missing or malformed: `badOption` names it
  UnknownOption,   // under a named protocol 2, an option no table row has: `badOption` is it
  RepeatedOption,  // under a named protocol 2, an option given twice: `badOption` names it
};

// Reads argv[1] .. argv[argc - 1] (UTF-8 on Windows, the bytes given elsewhere). The first
// --output decides the path: an empty value is a missing path, a value holding a line feed
// or a carriage return is invalid (it would split the STOPPED line), and a later --output
// is passed over with its value. --help wins over --version, which wins over
// --list-devices; none of them needs --output, and neither does --session, which refuses
// one (an invalid value of --session). Without --protocol the run speaks protocol 2 when an
// option that protocol 1 lacks is given, else protocol 1; --protocol 1 with such an option
// is an invalid --protocol. Arguments that are no option are ignored, and so is, unless the
// last --protocol names 2, an option that the table lacks; under a named protocol 2 each
// option may come once. The first fault in argv's order is the one reported.
CommandLineResult ParseCommandLine(int argc, const char* const* argv, CommandLine& line,
                                   std::string& badOption);

// The ERROR line's text of a result that ends the run with a bad command line:
// "missing --output path", "invalid value for --NAME", "unknown option --NAME" (the
// argument's control characters as "?", so that the line stays one line) or
// "repeated option --NAME".
std::string CommandLineErrorText(CommandLineResult result, const std::string& badOption);

// A decimal number of seconds above 0 and at most a million: digits, optionally a full stop
// and more digits; no sign, exponent or spaces. Independent of the locale.
bool ParseSeconds(const char* text, double& seconds);

// Whole milliseconds from 0 to 5000: digits only.
bool ParsePrerollMs(const char* text, uint32_t& ms);

// Whole kbit/s from 6 to 256: digits only.
bool ParseBitrateKbps(const char* text, uint32_t& kbps);

// A protocol this recorder speaks: one digit, 1 to kProtocolVersion.
bool ParseProtocol(const char* text, int& protocol);

// The AUDIO lines' rate: "16000" or "24000".
bool ParseStreamRate(const char* text, uint32_t& rate);

// A format's name, as --format and --version spell it.
bool ParseFormatName(const char* text, TakeFormat& format);

// The formats' names in the order --version lists them, space-separated: "wav flac opus".
std::string FormatNames();
