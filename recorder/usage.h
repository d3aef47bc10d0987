#pragma once

#include <string>

#include "recorder/protocol.h"

// "orlenda-recorder 0.3.0 protocol 2\n"
std::string VersionLine();

// What --help prints: the usage, each option, the commands and the messages.
const char* UsageText();
