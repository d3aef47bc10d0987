// ParseCommandLine on any command line: the input, split at its NUL bytes, is argv (argv[0]
// included), since no argument can hold a NUL.

#include <algorithm>
#include <iterator>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "recorder/command_line.h"
#include "tests/fuzz/fuzz_check.h"

// The rule as the protocol states it: options that take a value take the next argument,
// whatever it looks like; the first "--output" that has one names the path, and an empty
// one is a missing path. Returns "" for a missing path; `valueMissing` tells whether an option
// was left without a value (a value-taking option as the last argument).
static std::string ExpectedPath(const std::vector<std::string>& args, bool& valueMissing) {
  static const char* const kValued[] = {
      "--device",   "--max-seconds",   "--stop-after-silence", "--overlay-monitor",
      "--title",    "--status",        "--paused-status",      "--protocol",
      "--pre-roll", "--release-after", "--stream-rate",        "--format",
      "--bitrate"};
  std::string path;
  bool found = false;
  valueMissing = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const bool valued =
        std::find(std::begin(kValued), std::end(kValued), args[i]) != std::end(kValued);
    if (args[i] == "--output") {
      if (!found && i + 1 < args.size()) {
        path = args[i + 1];
      }
      found = true;
      ++i;
    } else if (valued) {
      if (i + 1 >= args.size()) {
        valueMissing = true;
        return path;
      }
      ++i;
    }
  }
  return path;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  std::vector<const char*> argv;
  for (const std::string& arg : args) {
    argv.push_back(arg.c_str());
  }
  argv.push_back(nullptr);  // as main receives it

  CommandLine line;
  std::string badOption;
  const CommandLineResult result =
      ParseCommandLine(static_cast<int>(args.size()), argv.data(), line, badOption);
  bool valueMissing = false;
  const std::string expected = ExpectedPath(args, valueMissing);
  if (result == CommandLineResult::Record) {
    FUZZ_CHECK(line.outputIndex > 0 && args[line.outputIndex] == expected && !expected.empty(),
               "the path differs from the rule's");
    FUZZ_CHECK(expected.find_first_of("\r\n") == std::string::npos,
               "a path that would split the STOPPED line passed");
    FUZZ_CHECK(line.protocol == 1 || line.protocol == 2, "a protocol this recorder lacks");
    FUZZ_CHECK(line.format.opusKbps >= 6 && line.format.opusKbps <= 256,
               "an Opus bit rate out of range");
  } else if (result == CommandLineResult::MissingPath) {
    FUZZ_CHECK(expected.empty(), "a path the rule finds was missed");
  } else if (result == CommandLineResult::InvalidValue) {
    FUZZ_CHECK(!badOption.empty(), "an invalid value names no option");
  }
  if (valueMissing) {
    FUZZ_CHECK(result == CommandLineResult::InvalidValue, "an option without a value passed");
  }
  return 0;
}
