#pragma once

#include <istream>

#include "recorder/stop_reason.h"

// Reads lines from `in` until "STOP" or "CANCEL" (one trailing CR tolerated) and stores
// the matching reason; at the end of input or on a read error it sets Stop unless a reason
// is already set. Returns right after setting the reason; later lines stay unread.
void ReadCommandsFrom(std::istream& in, StopReason& stopReason);

// The command reader thread's body: ReadCommandsFrom on standard input.
void ReadCommands(StopReason& stopReason);
