#pragma once

#include <string>

#include "capture/take_account.h"

// The line, with its line feed: TAKE {"seconds": 2.000, "peak": 0.500, "clipped": 0,
// "silent": false, "gaps": 0, "speech": [1.020, 2.340], "paused": 0.000}. "speech" is
// null when none was found. A session's take ends in "preroll": 0.500 as well, and a take
// with --stream in "streamDropped": 0.
std::string FormatTakeLine(const TakeFigures& figures);
