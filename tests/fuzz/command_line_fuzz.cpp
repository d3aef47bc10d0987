// ParseCommandLine on any command line: the input, split at its NUL bytes, is argv (argv[0]
// included), since no argument can hold a NUL.

#include <set>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "recorder/command_line.h"
#include "recorder/option_table.h"
#include "tests/fuzz/fuzz_check.h"

// The first fault that the rule finds, in the order of the arguments; an invalid value is
// left to the parse, which the model does not repeat.
enum class Fault { None, ValueMissing, Unknown, Repeated };

// The rule as the protocol states it: options that take a value take the next argument,
// whatever it looks like; the first "--output" that has one names the path, and an empty
// one is a missing path. When the last --protocol names 2, an argument in an option's place
// that looks like an option ("-" and more) must be one of the table's, and each may come
// once. Returns "" for a missing path.
static std::string ExpectedPath(const std::vector<std::string>& args, Fault& fault) {
  bool strict = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const OptionSpec* option = FindOption(args[i].c_str());
    if (option != nullptr && option->valueName != nullptr) {
      if (args[i] == "--protocol" && i + 1 < args.size()) {
        strict = args[i + 1] == "2";
      }
      ++i;
    }
  }
  std::string path;
  bool found = false;
  std::set<std::string> seen;
  fault = Fault::None;
  for (size_t i = 1; i < args.size(); ++i) {
    const OptionSpec* option = FindOption(args[i].c_str());
    if (option == nullptr) {
      if (strict && args[i].size() > 1 && args[i][0] == '-') {
        fault = Fault::Unknown;
        return path;
      }
      continue;
    }
    if (strict && !seen.insert(args[i]).second) {
      fault = Fault::Repeated;
      return path;
    }
    if (args[i] == "--output") {
      if (!found && i + 1 < args.size()) {
        path = args[i + 1];
      }
      found = true;
      ++i;
    } else if (option->valueName != nullptr) {
      if (i + 1 >= args.size()) {
        fault = Fault::ValueMissing;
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
  Fault fault = Fault::None;
  const std::string expected = ExpectedPath(args, fault);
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
  // An invalid value that comes before the model's fault is the one reported.
  if (fault == Fault::ValueMissing) {
    FUZZ_CHECK(result == CommandLineResult::InvalidValue, "an option without a value passed");
  } else if (fault == Fault::Unknown) {
    FUZZ_CHECK(
        result == CommandLineResult::UnknownOption || result == CommandLineResult::InvalidValue,
        "an unknown option passed under protocol 2");
  } else if (fault == Fault::Repeated) {
    FUZZ_CHECK(
        result == CommandLineResult::RepeatedOption || result == CommandLineResult::InvalidValue,
        "a repeated option passed under protocol 2");
  } else {
    FUZZ_CHECK(
        result != CommandLineResult::UnknownOption && result != CommandLineResult::RepeatedOption,
        "an option refused that the rule takes");
  }
  return 0;
}
