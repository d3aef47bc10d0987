#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The parent's label text made safe to draw on one line: every byte sequence that is not
// UTF-8 becomes U+FFFD, and every control character (tabs and line ends included) a space.
std::string CleanLabelText(const std::string& text);

// The text as it fits in `width` pixels on one line: the whole text when it fits, else its
// longest prefix of whole code points, trailing spaces dropped, followed by "\u2026" that
// fits, else the ellipsis alone. `measure` gives a string's advance in pixels. The text must
// be valid UTF-8 (see CleanLabelText).
std::string FitLabelText(const std::string& text, int32_t width,
                         const std::function<int32_t(const std::string&)>& measure);
