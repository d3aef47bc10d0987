#pragma once

#include <string>

// Appends `utf8` to `out` as a JSON string, quotes included. Quotes, backslashes and control
// characters are escaped; valid UTF-8 passes through unchanged; each byte that is not part of
// a valid UTF-8 sequence (a stray continuation byte, a truncated, overlong or surrogate
// sequence, a code point past U+10FFFF) becomes U+FFFD, so the result is always valid UTF-8
// and valid JSON, whatever the system handed over as a device name.
void AppendJsonString(std::string& out, const std::string& utf8);
