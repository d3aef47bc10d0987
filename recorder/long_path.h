#pragma once

#include <string>

// The extended-length form ("\\?\C:\...", "\\?\UNC\server\share\...") of a full Windows
// path that is too long for the classic calls (MAX_PATH, 260 characters with its NUL).
// Shorter paths, relative ones and paths already in that form are returned unchanged.
std::wstring ExtendedLengthPath(const std::wstring& fullPath);
