#pragma once

#include <string>

// Returns the argument that follows the first "--output" among argv[1] .. argv[argc - 2],
// whatever it looks like. Returns an empty string when the option is absent or its value
// is empty, which the caller treats as a missing path. For narrow arguments and, on
// Windows, for the UTF-16 ones of the same command line.
template <typename Char>
std::basic_string<Char> FindOutputPathIn(int argc, const Char* const* argv) {
  static const char kOption[] = "--output";
  // The last argument is never examined as the option: no value could follow it.
  for (int i = 1; i + 1 < argc; ++i) {
    const Char* arg = argv[i];
    size_t n = 0;
    while (n < sizeof kOption - 1 && arg[n] == static_cast<Char>(kOption[n])) {
      ++n;
    }
    if (n == sizeof kOption - 1 && arg[n] == 0) {
      return argv[i + 1];  // an empty value stays empty: no later "--output" is looked at
    }
  }
  return std::basic_string<Char>();
}

inline std::string FindOutputPath(int argc, const char* const* argv) {
  return FindOutputPathIn<char>(argc, argv);
}
