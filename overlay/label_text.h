#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The parent's label text made safe to draw on one line: every byte sequence that is not
// UTF-8 becomes U+FFFD, and every control character (tabs and line ends included) a space.
std::string CleanLabelText(const std::string& text);

// The text as it fits in `width` pixels on one line: the whole text when it fits, else its
// longest prefix of whole code points, trailing spaces dropped, followed by "\u2026" that
// fits, else the ellipsis alone. `measure` gives a string's advance in pixels. The text must
// be valid UTF-8 (see CleanLabelText).
std::string FitLabelText(const std::string& text, int32_t width,
                         const std::function<int32_t(const std::string&)>& measure);

// The texts the labels show when the parent gives none: the title, the status and the paused
// status.
std::vector<std::string> DefaultLabelTexts();

// The label font's pixel height: `nominal`, or the largest smaller one, down to half of it, at
// which every default text is at most `width` pixels wide, so that none of them is cut
// whatever face the system gives for the one asked for. `widest` makes the font at a height
// and gives the widest default text's advance in it. Half of `nominal` when none fits.
int32_t FitLabelFontHeight(int32_t nominal, int32_t width,
                           const std::function<int32_t(int32_t height)>& widest);

// The text in ISO 8859-1 (an X window title's STRING encoding), when each of its code points
// is a printable one of that set; false otherwise. The text must be valid UTF-8.
bool LatinOneText(const std::string& text, std::string* latin1);
