// FindOutputPath on any command line: the input, split at its NUL bytes, is argv (argv[0]
// included), since no argument can hold a NUL.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "recorder/command_line.h"
#include "tests/fuzz/fuzz_check.h"

// The rule as the protocol states it: the first "--output" among the arguments that have
// one after them; the argument after it is the path, and an empty one is a missing path.
static std::string ExpectedPath(const std::vector<std::string>& args) {
  if (args.size() < 3) {
    return "";
  }
  const auto last = args.end() - 1;
  const auto option = std::find(args.begin() + 1, last, std::string("--output"));
  return option == last ? "" : *(option + 1);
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

  const std::string path = FindOutputPath(static_cast<int>(args.size()), argv.data());
  FUZZ_CHECK(path == ExpectedPath(args), "the path differs from the rule's");
  return 0;
}
