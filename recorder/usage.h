#pragma once

#include <string>

#include "recorder/protocol.h"

// "orlenda-recorder 0.4.0 protocol 2\n": what every parent reads first.
std::string VersionLine();

// What --version writes: its line, then what this recorder has, each a word and its
// space-separated values, from the option table:
//   options --output --protocol ...   every option, in the table's order
//   formats wav flac opus
//   features session stream
std::string VersionText();

// What --help writes: the usage, each option of the table, the commands and the messages.
std::string UsageText();
