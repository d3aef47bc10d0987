#include "recorder/command_line.h"

#include <cstring>

std::string FindOutputPath(int argc, const char* const* argv) {
  // The last argument is never examined as the option: no value could follow it.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--output") == 0) {
      return argv[i + 1];  // an empty value stays empty: no later "--output" is looked at
    }
  }
  return std::string();
}
