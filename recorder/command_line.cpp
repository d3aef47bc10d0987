#include "recorder/command_line.h"

#include <cstring>
#include <vector>

#include "recorder/option_table.h"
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

// The formats' names, in the order --version lists them.
struct FormatName {
  const char* name;
  TakeFormat format;
};
static const FormatName kFormatNames[] = {
    {"wav", TakeFormat::Wav},
    {"flac", TakeFormat::Flac},
    {"opus", TakeFormat::Opus},
};

bool ParseFormatName(const char* text, TakeFormat& format) {
  for (const FormatName& entry : kFormatNames) {
    if (std::strcmp(text, entry.name) == 0) {
      format = entry.format;
      return true;
    }
  }
  return false;
}

std::string FormatNames() {
  std::string names;
  for (const FormatName& entry : kFormatNames) {
    names += names.empty() ? "" : " ";
    names += entry.name;
  }
  return names;
}

bool ParseProtocol(const char* text, int& protocol) {
  if (text[0] < '1' || text[0] > '0' + kProtocolVersion || text[1] != '\0') {
    return false;
  }
  protocol = text[0] - '0';
  return true;
}

bool ParseStreamRate(const char* text, uint32_t& rate) {
  if (std::strcmp(text, "16000") == 0) {
    rate = kTakeRate;
  } else if (std::strcmp(text, "24000") == 0) {
    rate = 24000;
  } else {
    return false;
  }
  return true;
}

// Whether an option that the table lacks counts as a fault: only when the parent names a
// protocol from 2 on, since protocol 1 ignores every argument it does not know. The last
// --protocol is the one that holds, as its value is the last one read.
static bool NamesStrictProtocol(int argc, const char* const* argv) {
  int named = 0;
  for (int i = 1; i < argc; ++i) {
    const OptionSpec* option = FindOption(argv[i]);
    if (option == nullptr || option->valueName == nullptr) {
      continue;
    }
    if (i + 1 < argc && std::strcmp(option->name, "--protocol") == 0 &&
        !ParseProtocol(argv[i + 1], named)) {
      named = 0;
    }
    ++i;  // the value is never examined as an option
  }
  return named >= 2;
}

// An argument in an option's place that the table lacks: it looks like an option.
static bool LooksLikeOption(const char* arg) {
  return arg[0] == '-' && arg[1] != '\0';
}

CommandLineResult ParseCommandLine(int argc, const char* const* argv, CommandLine& line,
                                   std::string& badOption) {
  line = CommandLine();
  badOption.clear();
  const bool strict = NamesStrictProtocol(argc, argv);
  const OptionList options = Options();
  std::vector<bool> seen(options.count, false);
  bool protocolGiven = false;
  bool laterOption = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const OptionSpec* option = FindOption(arg);
    if (option == nullptr) {
      if (strict && LooksLikeOption(arg)) {
        badOption = arg;
        return CommandLineResult::UnknownOption;
      }
      continue;
    }
    const size_t row = static_cast<size_t>(option - options.begin());
    if (strict && seen[row]) {
      badOption = arg;
      return CommandLineResult::RepeatedOption;
    }
    seen[row] = true;
    laterOption = laterOption || (option->takeOption && option->since > 1);
    protocolGiven = protocolGiven || std::strcmp(arg, "--protocol") == 0;
    const char* value = nullptr;
    if (option->valueName != nullptr) {
      if (i + 1 < argc) {
        value = argv[++i];  // the value is never examined as an option
      } else if (!option->missingIsNoValue) {
        badOption = arg;
        return CommandLineResult::InvalidValue;
      }
    }
    if (!option->take(value, i, line)) {
      badOption = arg;
      return CommandLineResult::InvalidValue;
    }
  }
  if (!protocolGiven && laterOption) {
    line.protocol = kProtocolVersion;
  } else if (line.protocol == 1 && laterOption) {
    badOption = "--protocol";  // the parent asks for two things that cannot both hold
    return CommandLineResult::InvalidValue;
  }
  if (line.session && line.outputGiven) {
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

std::string CommandLineErrorText(CommandLineResult result, const std::string& badOption) {
  switch (result) {
    case CommandLineResult::InvalidValue:
      return "invalid value for " + badOption;
    case CommandLineResult::UnknownOption: {
      std::string name = badOption;
      for (char& c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        c = byte < 0x20 || byte == 0x7f ? '?' : c;
      }
      return "unknown option " + name;
    }
    case CommandLineResult::RepeatedOption:
      return "repeated option " + badOption;
    default:
      return "missing --output path";
  }
}
