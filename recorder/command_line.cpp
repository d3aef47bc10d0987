#include "recorder/command_line.h"

#include <cstring>

#include "recorder/protocol.h"

// Large enough for any take (11 days), small enough that frame counts never overflow.
static const double kMostSeconds = 1000000.0;

bool ParseSeconds(const char* text, double& seconds) {
  double whole = 0.0;
  size_t i = 0;
  for (; text[i] >= '0' && text[i] <= '9'; ++i) {
    if (whole > kMostSeconds) {
      return false;  // stop before a run of digits can overflow
    }
    whole = whole * 10.0 + (text[i] - '0');
  }
  if (i == 0) {
    return false;
  }
  double fraction = 0.0;
  if (text[i] == '.') {
    double scale = 0.1;
    const size_t first = ++i;
    for (; text[i] >= '0' && text[i] <= '9'; ++i) {
      fraction += (text[i] - '0') * scale;
      scale /= 10.0;
    }
    if (i == first) {
      return false;
    }
  }
  const double value = whole + fraction;
  if (text[i] != '\0' || !(value > 0.0) || value > kMostSeconds) {
    return false;
  }
  seconds = value;
  return true;
}

bool ParsePrerollMs(const char* text, uint32_t& ms) {
  uint32_t value = 0;
  size_t i = 0;
  for (; text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    if (value > 5000) {
      return false;
    }
  }
  if (i == 0 || text[i] != '\0') {
    return false;
  }
  ms = value;
  return true;
}

bool ParseBitrateKbps(const char* text, uint32_t& kbps) {
  uint32_t value = 0;
  size_t i = 0;
  for (; text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    if (value > kMostOpusKbps) {
      return false;
    }
  }
  if (i == 0 || text[i] != '\0' || value < kLeastOpusKbps) {
    return false;
  }
  kbps = value;
  return true;
}

static bool ParseFormat(const char* text, TakeFormat& format) {
  if (std::strcmp(text, "wav") == 0) {
    format = TakeFormat::Wav;
  } else if (std::strcmp(text, "flac") == 0) {
    format = TakeFormat::Flac;
  } else if (std::strcmp(text, "opus") == 0) {
    format = TakeFormat::Opus;
  } else {
    return false;
  }
  return true;
}

static void ResetCommandLine(CommandLine& line) {
  line.outputIndex = 0;
  line.device.clear();
  line.maxSeconds = 0.0;
  line.silenceSeconds = 0.0;
  line.overlayMonitor = OverlayMonitor::Primary;
  line.noOverlay = false;
  line.hasTitle = line.hasStatus = line.hasPausedStatus = false;
  line.title.clear();
  line.status.clear();
  line.pausedStatus.clear();
  line.session = false;
  line.prerollMs = 500;
  line.releaseAfterSeconds = 120.0;
  line.stream = false;
  line.streamRate = 16000;
  line.speechEvents = false;
  line.format = TakeFormatChoice{TakeFormat::Wav, kDefaultOpusKbps};
  line.listDevices = line.showVersion = line.showHelp = false;
  line.protocol = 1;
}

// The protocols a parent may name: each one this recorder speaks.
static bool ParseProtocol(const char* text, int& protocol) {
  if (text[0] < '1' || text[0] > '0' + kProtocolVersion || text[1] != '\0') {
    return false;
  }
  protocol = text[0] - '0';
  return true;
}

// A take's option that protocol 1 lacks: a parent that gives one speaks a later protocol.
// --list-devices, --version and --help end the run before any take, the same way under
// every protocol.
static bool IsLaterTakeOption(const char* arg) {
  return std::strcmp(arg, "--output") != 0 && std::strcmp(arg, "--protocol") != 0 &&
         std::strcmp(arg, "--list-devices") != 0 && std::strcmp(arg, "--version") != 0 &&
         std::strcmp(arg, "--help") != 0;
}

static bool HasLineBreak(const char* text) {
  return std::strpbrk(text, "\r\n") != nullptr;
}

// Takes one option's value into `line`; false when it is malformed.
static bool TakeValue(const char* option, const char* value, CommandLine& line) {
  if (std::strcmp(option, "--protocol") == 0) {
    return ParseProtocol(value, line.protocol);
  }
  if (std::strcmp(option, "--device") == 0) {
    line.device = value;
    return !line.device.empty();
  }
  if (std::strcmp(option, "--max-seconds") == 0) {
    return ParseSeconds(value, line.maxSeconds);
  }
  if (std::strcmp(option, "--stop-after-silence") == 0) {
    return ParseSeconds(value, line.silenceSeconds);
  }
  if (std::strcmp(option, "--pre-roll") == 0) {
    return ParsePrerollMs(value, line.prerollMs);
  }
  if (std::strcmp(option, "--release-after") == 0) {
    return ParseSeconds(value, line.releaseAfterSeconds);
  }
  if (std::strcmp(option, "--stream-rate") == 0) {
    if (std::strcmp(value, "16000") == 0 || std::strcmp(value, "24000") == 0) {
      line.streamRate = std::strcmp(value, "16000") == 0 ? 16000u : 24000u;
      return true;
    }
    return false;
  }
  if (std::strcmp(option, "--format") == 0) {
    return ParseFormat(value, line.format.format);
  }
  if (std::strcmp(option, "--bitrate") == 0) {
    return ParseBitrateKbps(value, line.format.opusKbps);
  }
  if (std::strcmp(option, "--overlay-monitor") == 0) {
    if (std::strcmp(value, "primary") == 0) {
      line.overlayMonitor = OverlayMonitor::Primary;
    } else if (std::strcmp(value, "cursor") == 0) {
      line.overlayMonitor = OverlayMonitor::Cursor;
    } else {
      return false;
    }
    return true;
  }
  if (std::strcmp(option, "--title") == 0) {
    line.title = value;
    line.hasTitle = true;
  } else if (std::strcmp(option, "--status") == 0) {
    line.status = value;
    line.hasStatus = true;
  } else {
    line.pausedStatus = value;
    line.hasPausedStatus = true;
  }
  return true;
}

static bool TakesValue(const char* arg) {
  static const char* const kValued[] = {
      "--device",        "--max-seconds", "--stop-after-silence", "--overlay-monitor",
      "--title",         "--status",      "--paused-status",      "--pre-roll",
      "--release-after", "--protocol",    "--stream-rate",        "--format",
      "--bitrate"};
  for (const char* option : kValued) {
    if (std::strcmp(arg, option) == 0) {
      return true;
    }
  }
  return false;
}

CommandLineResult ParseCommandLine(int argc, const char* const* argv, CommandLine& line,
                                   std::string& badOption) {
  ResetCommandLine(line);
  badOption.clear();
  bool outputSeen = false;
  bool protocolGiven = false;
  bool laterOption = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--output") == 0) {
      if (i + 1 < argc && !outputSeen) {
        if (HasLineBreak(argv[i + 1])) {
          badOption = arg;
          return CommandLineResult::InvalidValue;
        }
        line.outputIndex = argv[i + 1][0] != '\0' ? i + 1 : 0;
      }
      outputSeen = true;
      ++i;  // the value is never examined as an option
      continue;
    }
    const bool valued = TakesValue(arg);
    const bool flag = std::strcmp(arg, "--no-overlay") == 0 || std::strcmp(arg, "--session") == 0 ||
                      std::strcmp(arg, "--stream") == 0 || std::strcmp(arg, "--speech-events") == 0;
    if (valued || flag) {
      laterOption = laterOption || IsLaterTakeOption(arg);
      protocolGiven = protocolGiven || std::strcmp(arg, "--protocol") == 0;
    }
    if (valued) {
      if (i + 1 >= argc || !TakeValue(arg, argv[i + 1], line)) {
        badOption = arg;
        return CommandLineResult::InvalidValue;
      }
      ++i;
    } else if (std::strcmp(arg, "--no-overlay") == 0) {
      line.noOverlay = true;
    } else if (std::strcmp(arg, "--session") == 0) {
      line.session = true;
    } else if (std::strcmp(arg, "--stream") == 0) {
      line.stream = true;
    } else if (std::strcmp(arg, "--speech-events") == 0) {
      line.speechEvents = true;
    } else if (std::strcmp(arg, "--list-devices") == 0) {
      line.listDevices = true;
    } else if (std::strcmp(arg, "--version") == 0) {
      line.showVersion = true;
    } else if (std::strcmp(arg, "--help") == 0) {
      line.showHelp = true;
    }
  }
  if (!protocolGiven && laterOption) {
    line.protocol = kProtocolVersion;
  } else if (line.protocol == 1 && laterOption) {
    badOption = "--protocol";  // the parent asks for two things that cannot both hold
    return CommandLineResult::InvalidValue;
  }
  if (line.session && outputSeen) {
    badOption = "--session";  // a session's takes name their files with START
    return CommandLineResult::InvalidValue;
  }
  if (line.showHelp) {
    return CommandLineResult::ShowHelp;
  }
  if (line.showVersion) {
    return CommandLineResult::ShowVersion;
  }
  if (line.listDevices) {
    return CommandLineResult::ListDevices;
  }
  if (line.session) {
    return CommandLineResult::Session;
  }
  return line.outputIndex != 0 ? CommandLineResult::Record : CommandLineResult::MissingPath;
}
