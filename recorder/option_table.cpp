/*
 * Holds the command line's option table and the readers that fill a CommandLine from it. Each
 * reader gets the value (nullptr for a flag), its argv index and the line, and returns false only
 * for a malformed value. FindOption looks an argument up by exact spelling, and Options exposes
 * the table in order for iteration. Templates over member pointers let one reader serve several
 * flags, durations or overlay texts.
 */
#include "recorder/option_table.h"

#include <cstring>

#include "recorder/command_line.h"

namespace {

bool HasLineBreak(const char* text) {
  return std::strpbrk(text, "\r\n") != nullptr;
}

// The first --output names the path; a later one is passed over with its value, unchecked.
bool TakeOutput(const char* value, int index, CommandLine& line) {
  // The flag is set before any check, so a later --output counts as a repeat even when the first
  // had no value.
  const bool first = !line.outputGiven;
  line.outputGiven = true;
  if (!first || value == nullptr) {
    return true;  // no value at all is a missing path, not a bad one
  }
  if (HasLineBreak(value)) {
    return false;  // it would split the STOPPED line
  }
  // An empty value leaves outputIndex 0, which FindOutputFile reads as no path; a non-empty one
  // records where argv holds it.
  line.outputIndex = value[0] != '\0' ? index : 0;
  return true;
}

// The argv index is used by TakeOutput alone among these readers.
bool TakeProtocol(const char* value, int, CommandLine& line) {
  return ParseProtocol(value, line.protocol);
}

bool TakeFormatName(const char* value, int, CommandLine& line) {
  return ParseFormatName(value, line.format.format);
}

bool TakeBitrate(const char* value, int, CommandLine& line) {
  return ParseBitrateKbps(value, line.format.opusKbps);
}

bool TakeDevice(const char* value, int, CommandLine& line) {
  // The value is stored before the check, so an empty --device is reported as malformed.
  line.device = value;
  return !line.device.empty();
}

// An option without a value: it sets its flag.
template <bool CommandLine::*flag>
bool TakeFlag(const char*, int, CommandLine& line) {
  line.*flag = true;
  return true;
}

// A pointer to a double member, so --max-seconds, --stop-after-silence and --release-after share
// one reader; ParseSeconds checks the text and writes the member.
template <double CommandLine::*seconds>
bool TakeSeconds(const char* value, int, CommandLine& line) {
  return ParseSeconds(value, line.*seconds);
}

// An overlay's text: any value, the empty one included.
template <std::string CommandLine::*text, bool CommandLine::*given>
bool TakeText(const char* value, int, CommandLine& line) {
  // `given` records that the option appeared, since an empty text is a real choice and cannot mark
  // that.
  line.*text = value;
  line.*given = true;
  return true;
}

bool TakeOverlayMonitor(const char* value, int, CommandLine& line) {
  // Only the exact lower-case words match: "Primary" is malformed.
  if (std::strcmp(value, "primary") == 0) {
    line.overlayMonitor = OverlayMonitor::Primary;
  } else if (std::strcmp(value, "cursor") == 0) {
    line.overlayMonitor = OverlayMonitor::Cursor;
  } else {
    return false;
  }
  return true;
}

bool TakePreroll(const char* value, int, CommandLine& line) {
  return ParsePrerollMs(value, line.prerollMs);
}

bool TakeStreamRate(const char* value, int, CommandLine& line) {
  return ParseStreamRate(value, line.streamRate);
}

// --list-devices, --version and --help end the run before any take, the same under every
// protocol, so they ask for none; --protocol names one itself.
const OptionSpec kOptions[] = {
    {"--output", "PATH", 1, true, true, TakeOutput,
     "the file to write (an existing file is replaced)"},
    {"--protocol", "N", 2, false, false, TakeProtocol, "the protocol the parent speaks: 1 or 2"},
    {"--format", "F", 2, true, false, TakeFormatName,
     "wav (default, 16-bit PCM), flac, or opus: Ogg Opus (.ogg)"},
    {"--bitrate", "KBPS", 2, true, false, TakeBitrate, "the Opus bit rate in kbit/s, 6-256 (24)"},
    {"--device", "ID", 2, true, false, TakeDevice, "record from this id or name of --list-devices"},
    {"--list-devices", nullptr, 2, false, false, TakeFlag<&CommandLine::listDevices>,
     "write one JSON line per capture device, then exit"},
    {"--max-seconds", "N", 2, true, false, TakeSeconds<&CommandLine::maxSeconds>,
     "end the take after N seconds of audio"},
    {"--stop-after-silence", "S", 2, true, false, TakeSeconds<&CommandLine::silenceSeconds>,
     "end the take once S seconds pass without speech"},
    {"--overlay-monitor", "WHERE", 2, true, false, TakeOverlayMonitor,
     "primary (default) or cursor: the monitor under the mouse"},
    {"--no-overlay", nullptr, 2, true, false, TakeFlag<&CommandLine::noOverlay>, "show no window"},
    {"--title", "TEXT", 2, true, false, TakeText<&CommandLine::title, &CommandLine::hasTitle>,
     "the overlay's first label (\"Orlenda\")"},
    {"--status", "TEXT", 2, true, false, TakeText<&CommandLine::status, &CommandLine::hasStatus>,
     "the second label (\"Recording\")"},
    {"--paused-status", "TEXT", 2, true, false,
     TakeText<&CommandLine::pausedStatus, &CommandLine::hasPausedStatus>,
     "the second label while paused (\"Paused\")"},
    {"--session", nullptr, 2, true, false, TakeFlag<&CommandLine::session>,
     "many takes, each begun by START PATH (no --output)"},
    {"--pre-roll", "MS", 2, true, false, TakePreroll,
     "audio before START at a take's head, 0-5000 (500)"},
    {"--release-after", "S", 2, true, false, TakeSeconds<&CommandLine::releaseAfterSeconds>,
     "close the microphone after S s with no take (120)"},
    {"--stream", nullptr, 2, true, false, TakeFlag<&CommandLine::stream>,
     "AUDIO {json} lines: the take's audio as it records"},
    {"--stream-rate", "R", 2, true, false, TakeStreamRate,
     "16000 (default) or 24000: the AUDIO lines' rate"},
    {"--speech-events", nullptr, 2, true, false, TakeFlag<&CommandLine::speechEvents>,
     "SPEECH {json} lines as speech begins and ends"},
    {"--version", nullptr, 2, false, false, TakeFlag<&CommandLine::showVersion>,
     "write the version and what this recorder has, then exit"},
    {"--help", nullptr, 2, false, false, TakeFlag<&CommandLine::showHelp>, "write this, then exit"},
};

}  // namespace

OptionList Options() {
  // The count comes from the array's size, so a row added to kOptions needs no change here.
  return OptionList{kOptions, sizeof kOptions / sizeof kOptions[0]};
}

const OptionSpec* FindOption(const char* arg) {
  // A linear, case-sensitive search in table order; the table's names are all distinct, so the
  // first match is the only one.
  for (const OptionSpec& option : Options()) {
    if (std::strcmp(arg, option.name) == 0) {
      return &option;
    }
  }
  // Reached for anything not spelt as a table name, such as --OUTPUT or --output=x.
  return nullptr;
}
