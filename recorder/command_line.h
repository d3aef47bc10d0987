#pragma once

#include <cstdint>
#include <string>

#include "capture/take_format.h"
#include "overlay/overlay_options.h"

// What the command line asks for. Every option that takes a value takes the next argument,
// whatever it looks like; arguments that are no option are ignored.
struct CommandLine {
  int outputIndex;        // argv index of the first --output's value; 0 when there is none
  std::string device;     // --device: an id or a name; empty for the default microphone
  double maxSeconds;      // --max-seconds; 0 for no limit
  double silenceSeconds;  // --stop-after-silence; 0 for no end on silence
  OverlayMonitor overlayMonitor;
  bool noOverlay;
  bool hasTitle, hasStatus, hasPausedStatus;
  std::string title, status, pausedStatus;  // UTF-8
  bool session;                             // --session: many takes, each begun by START
  uint32_t prerollMs;                       // --pre-roll: 0 to 5000; 500 unless given
  double releaseAfterSeconds;               // --release-after; 120 unless given
  bool stream;                              // --stream: AUDIO lines while a take records
  uint32_t streamRate;                      // --stream-rate: 16000 (default) or 24000
  bool speechEvents;                        // --speech-events: SPEECH lines
  TakeFormatChoice format;                  // --format and --bitrate; WAV unless given
  bool listDevices;
  bool showVersion;
  bool showHelp;
  int protocol;  // the protocol the run speaks: --protocol's, else the one its options need
};

enum class CommandLineResult {
  Record,        // record into argv[outputIndex]
  Session,       // --session: no --output; the takes come with START
  ListDevices,   // --list-devices
  ShowVersion,   // --version
  ShowHelp,      // --help
  MissingPath,   // no --output, or an empty value
  InvalidValue,  // an option's value is missing or malformed: `badOption` names it
};

// Reads argv[1] .. argv[argc - 1] (UTF-8 on Windows, the bytes given elsewhere). The first
// --output decides the path: an empty value is a missing path, a value holding a line feed
// or a carriage return is invalid (it would split the STOPPED line), and a later --output
// is passed over with its value. --help wins over --version, which wins over
// --list-devices; none of them needs --output, and neither does --session, which refuses
// one (an invalid value of --session). Without --protocol the run speaks protocol 2 when an
// option that protocol 1 lacks is given, else protocol 1; --protocol 1 with such an option
// is an invalid --protocol. An invalid value is reported before anything else.
CommandLineResult ParseCommandLine(int argc, const char* const* argv, CommandLine& line,
                                   std::string& badOption);

// A decimal number of seconds above 0 and at most a million: digits, optionally a full stop
// and more digits; no sign, exponent or spaces. Independent of the locale.
bool ParseSeconds(const char* text, double& seconds);

// Whole milliseconds from 0 to 5000: digits only.
bool ParsePrerollMs(const char* text, uint32_t& ms);

// Whole kbit/s from 6 to 256: digits only.
bool ParseBitrateKbps(const char* text, uint32_t& kbps);
