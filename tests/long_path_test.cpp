/*
 * Tests ExtendedLengthPath. Full paths of 260 characters or more get the "\\?\" prefix, and
 * network paths get the "\\?\UNC\" form in place of their two leading backslashes. Shorter paths,
 * relative paths and paths already extended stay as they are.
 */
#include "recorder/long_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ExtendedLengthPath, Table) {
  // "C:\" is 3 characters, plus 250 folder characters, plus "\a.wav" at 6, for 259 in all; one
  // more folder character makes 260.
  const std::wstring folder259 = L"C:\\" + std::wstring(250, L'd') + L"\\a.wav";  // 259
  const std::wstring folder260 = L"C:\\" + std::wstring(251, L'd') + L"\\a.wav";  // 260
  const std::wstring tail = std::wstring(300, L'n') + L".wav";
  struct {
    const char* why;
    std::wstring path;
    std::wstring form;
  } cases[] = {
      {"short paths stay as they are", L"C:\\Users\\a.wav", L"C:\\Users\\a.wav"},
      {"259 characters still fit MAX_PATH with the NUL", folder259, folder259},
      {"260 characters do not", folder260, L"\\\\?\\" + folder260},
      {"a long drive path", L"Z:\\tmp\\" + tail, L"\\\\?\\Z:\\tmp\\" + tail},
      {"a long network path", L"\\\\server\\share\\" + tail, L"\\\\?\\UNC\\server\\share\\" + tail},
      {"already extended", L"\\\\?\\Z:\\tmp\\" + tail, L"\\\\?\\Z:\\tmp\\" + tail},
      {"not a full path: left alone", L"takes\\" + tail, L"takes\\" + tail},
      {"a drive letter without its backslash is relative", L"C:" + tail, L"C:" + tail},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtendedLengthPath(c.path), c.form) << c.why;
  }
}

}  // namespace
