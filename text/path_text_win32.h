#pragma once

#include <string>

// The narrow text of a UTF-16 path for the parent: its bytes in the ANSI code page when it
// converts there and back unchanged, so that every path the narrow calls could ever open
// reads as before; its UTF-8 bytes otherwise, the only encoding that holds every name.
std::string PathTextForParent(const std::wstring& path);

// The UTF-16 form of ANSI code page text.
std::wstring WideFromAnsi(const std::string& text);

// The UTF-16 form of UTF-8 text, for the wide drawing and window calls; each invalid sequence
// becomes U+FFFD.
std::wstring WideFromUtf8(const std::string& text);

// The UTF-8 form of UTF-16 text (the command line's arguments).
std::string Utf8FromWide(const std::wstring& text);
