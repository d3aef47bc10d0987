// The STOPPED line's text for a UTF-16 path, under the ANSI code page of the test machine
// (Western, 1252, under Wine with a UTF-8 locale).
#include "text/path_text_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

TEST(PathTextForParent, Table) {
  ASSERT_EQ(GetACP(), 1252u) << "the rows below assume the Western code page";
  struct {
    const char* why;
    std::wstring path;
    std::string text;
  } cases[] = {
      {"plain ASCII", L"C:\\takes\\a.wav", "C:\\takes\\a.wav"},
      {"a Western letter stays in the code page: today's bytes", L"zo\u00eb.wav", "zo\xeb.wav"},
      {"the euro sign is in 1252 at 0x80", L"caf\u20ac.wav", "caf\x80.wav"},
      {"a caron too", L"\u0160koda.wav", "\x8akoda.wav"},
      {"Cyrillic is not: UTF-8", L"\u0410\u043d\u0442\u043e\u043d.wav",
       "\xd0\x90\xd0\xbd\xd1\x82\xd0\xbe\xd0\xbd.wav"},
      {"one letter outside is enough", L"zo\u00eb\u30c6.wav", "zo\xc3\xab\xe3\x83\x86.wav"},
      {"no look-alike: a macron would best-fit to a plain A", L"\u0100.wav", "\xc4\x80.wav"},
      {"nothing", L"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathTextForParent(c.path), c.text) << c.why;
  }
}

}  // namespace
