#pragma once

#include <string>

// The UTF-16 form of UTF-8 text, for the wide drawing and window calls; each invalid sequence
// becomes U+FFFD.
std::wstring WideFromUtf8(const std::string& text);
