#pragma once

#include <cstddef>
#include <string>

// The length of the valid UTF-8 sequence at text[at] (1 for ASCII), or 0 when none starts
// there: no overlong form, no surrogate, nothing past U+10FFFF, nothing cut off by the end.
size_t Utf8SequenceLength(const std::string& text, size_t at);
