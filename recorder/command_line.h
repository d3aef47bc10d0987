#pragma once

#include <string>

// Returns the argument that follows the first "--output" among argv[1] .. argv[argc - 2],
// whatever it looks like. Returns an empty string when the option is absent or its value
// is empty, which the caller treats as a missing path.
std::string FindOutputPath(int argc, const char* const* argv);
