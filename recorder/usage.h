#pragma once

#include <string>

// The protocol's version, which --version reports: 1 was that of 0.1.0; 2 added the device
// choice, the DEVICE, TAKE, AUTOSTOP, PAUSED and RESUMED lines and the hands-free options.
constexpr int kProtocolVersion = 2;

// "orlenda-recorder 0.2.0 protocol 2\n"
std::string VersionLine();

// What --help prints: the usage, each option, the commands and the messages.
const char* UsageText();
