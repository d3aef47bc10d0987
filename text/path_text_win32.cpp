/*
 * Converts between UTF-16 and either the ANSI code page or UTF-8 with the Win32 calls. Each call
 * is sized first with no buffer and then filled by a second call. Empty input and a failed sizing
 * both give empty text.
 */
#include "text/path_text_win32.h"

#include <windows.h>

static std::string Narrow(UINT codePage, DWORD flags, const std::wstring& text, BOOL* lossy) {
  if (text.empty()) {
    return std::string();
  }
  const int size = static_cast<int>(text.size());
  const int needed =
      WideCharToMultiByte(codePage, flags, text.data(), size, nullptr, 0, nullptr, lossy);
  if (needed <= 0) {
    return std::string();
  }
  std::string narrow(static_cast<size_t>(needed), '\0');
  WideCharToMultiByte(codePage, flags, text.data(), size, &narrow[0], needed, nullptr, lossy);
  return narrow;
}

static std::wstring Wide(UINT codePage, const std::string& text) {
  if (text.empty()) {
    return std::wstring();
  }
  const int size = static_cast<int>(text.size());
  const int needed = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  if (needed <= 0) {
    return std::wstring();
  }
  std::wstring wide(static_cast<size_t>(needed), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), size, &wide[0], needed);
  return wide;
}

std::wstring WideFromAnsi(const std::string& text) {
  return Wide(CP_ACP, text);
}

std::wstring WideFromUtf8(const std::string& text) {
  return Wide(CP_UTF8, text);
}

std::string Utf8FromWide(const std::wstring& text) {
  // The used-default flag is passed as null because the call rejects it for UTF-8.
  return Narrow(CP_UTF8, 0, text, nullptr);
}

std::string PathTextForParent(const std::wstring& path) {
  // No best fit: a letter the code page lacks must not turn into a look-alike.
  BOOL lossy = FALSE;
  const std::string ansi = Narrow(CP_ACP, WC_NO_BEST_FIT_CHARS, path, &lossy);
  // Both tests must pass: lossy reports that a default character was used, and the round trip
  // compares the whole result back against the path.
  if (!lossy && WideFromAnsi(ansi) == path) {
    return ansi;
  }
  return Utf8FromWide(path);
}
