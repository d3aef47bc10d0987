/*
 * Gives a full Windows path of 260 characters or more its extended-length prefix, by drive or UNC
 * form.
 */
#include "recorder/long_path.h"

std::wstring ExtendedLengthPath(const std::wstring& fullPath) {
  const size_t kMaxPath = 260;
  if (fullPath.size() < kMaxPath || fullPath.compare(0, 4, L"\\\\?\\") == 0) {
    return fullPath;
  }
  const bool drive = fullPath.size() >= 3 && fullPath[1] == L':' && fullPath[2] == L'\\';
  if (drive) {
    return L"\\\\?\\" + fullPath;
  }
  // \\server\share\x becomes \\?\UNC\server\share\x.
  if (fullPath.compare(0, 2, L"\\\\") == 0) {
    return L"\\\\?\\UNC\\" + fullPath.substr(2);
  }
  return fullPath;
}
