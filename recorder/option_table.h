#pragma once

#include <cstddef>

struct CommandLine;

// One option of the command line: everything the parse, --help, --version and the protocol
// check know of it.
struct OptionSpec {
  const char* name;       // as the parent spells it, "--output"
  const char* valueName;  // "PATH" in --help; nullptr for an option that takes no value
  int since;              // the protocol that brought it
  bool takeOption;        // shapes the take: giving it asks for protocol `since`
  bool missingIsNoValue;  // as the last argument it gives no value, rather than a bad one
  // Reads and checks the value (nullptr for an option without one; `index` is its argv
  // index) into `line`; false when it is malformed.
  bool (*take)(const char* value, int index, CommandLine& line);
  const char* help;  // --help's text; a line feed begins a line of its own
};

// The options in the order --help and --version list them.
struct OptionList {
  const OptionSpec* first;
  size_t count;
  const OptionSpec* begin() const {
    return first;
  }
  const OptionSpec* end() const {
    return first + count;
  }
};
OptionList Options();

// The option spelt exactly `arg`; nullptr for none.
const OptionSpec* FindOption(const char* arg);
