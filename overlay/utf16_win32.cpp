/*
 * Converts UTF-8 to UTF-16 with two MultiByteToWideChar calls: the first measures, the second
 * fills a string of exactly that length.
 */
#include "overlay/utf16_win32.h"

#include <windows.h>

std::wstring WideFromUtf8(const std::string& text) {
  if (text.empty()) {
    return std::wstring();
  }
  const int size = static_cast<int>(text.size());
  const int needed = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  // A failed measure gives an empty string.
  if (needed <= 0) {
    return std::wstring();
  }
  std::wstring wide(static_cast<size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, &wide[0], needed);
  return wide;
}
