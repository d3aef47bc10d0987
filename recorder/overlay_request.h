#pragma once

#include "overlay/overlay_options.h"
#include "recorder/command_line.h"

// The overlay's options from the command line: its texts where given, the defaults elsewhere.
// A given text is kept as given, an empty one included.
OverlayOptions OverlayOptionsFromCommandLine(const CommandLine& line);
