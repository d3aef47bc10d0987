/*
 * Tests overlay label text. FitLabelText cuts a text to a pixel width, measuring with the function
 * the caller passes, and ends a cut text with an ellipsis. CleanLabelText turns any bytes into one
 * line of printable, valid UTF-8. LatinOneText converts a text to single Latin-1 bytes when every
 * code point allows it.
 */
#include "overlay/label_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Ten pixels for each code point: the byte count would be wrong for every non-ASCII text.
int32_t TenPerCodePoint(const std::string& text) {
  int32_t width = 0;
  for (unsigned char byte : text) {
    // Only bytes that are not continuation bytes (10xxxxxx) start a code point, so each code point
    // adds 10 exactly once, whatever its byte length.
    if ((byte & 0xC0) != 0x80) {
      width += 10;
    }
  }
  return width;
}

// The ellipsis is measured too. At width 79, "12345678" (80) is cut to six characters plus the
// ellipsis (70), because seven plus it would measure 80. At width 60, "abc   defghijk" keeps five
// characters, "abc  ", and drops the spaces before the ellipsis.
TEST(FitLabelText, Table) {
  const struct {
    const char* why;
    const char* text;
    int32_t width;
    const char* expected;
  } cases[] = {
      {"a text that fits is kept whole", "Orlenda", 84, "Orlenda"},
      {"exactly the width still fits", "12345678", 80, "12345678"},
      {"one pixel short: cut, the ellipsis inside the width", "12345678", 79, "123456\u2026"},
      {"cut between whole code points, never inside one",
       "\u0414\u0438\u043a\u0442\u043e\u0432\u043a\u0430 \u0431\u0435\u0437 "
       "\u043a\u043e\u043d\u0446\u0430",
       84, "\u0414\u0438\u043a\u0442\u043e\u0432\u043a\u2026"},
      {"spaces before the ellipsis are dropped", "abc   defghijk", 60, "abc\u2026"},
      {"a four-byte code point counts as one", "\U0001F3A4\U0001F3A4\U0001F3A4abc", 40,
       "\U0001F3A4\U0001F3A4\U0001F3A4\u2026"},
      {"no room for any character: the ellipsis alone", "abcdef", 12, "\u2026"},
      {"the empty text stays empty", "", 0, ""},
  };
  for (const auto& c : cases) {
    // TenPerCodePoint is passed as the measure, so the widths in the table are in its pixels.
    const std::string fitted = FitLabelText(c.text, c.width, TenPerCodePoint);
    EXPECT_EQ(fitted, c.expected) << c.why;
    // A result that is the ellipsis alone is not held to the width. Every other result must
    // measure within it.
    if (fitted != "\u2026") {
      EXPECT_LE(TenPerCodePoint(fitted), c.width) << c.why;
    }
  }
}

// Each line end, tab, DEL or C1 control becomes one space, so "\r\t" gives two spaces and the
// two-byte "\xc2\x85" gives one. Invalid bytes become three-byte replacement sequences, one for
// each byte in these cases.
TEST(CleanLabelText, Table) {
  const struct {
    const char* why;
    std::string text;
    std::string expected;
  } cases[] = {
      {"valid UTF-8 is kept", "Z\u00fcrich \u65e5\u672c \U0001F3A4",
       "Z\u00fcrich \u65e5\u672c \U0001F3A4"},
      {"line ends and tabs become spaces: one line", "a\nb\r\tc", "a b  c"},
      {"DEL and C1 controls become spaces",
       "a\x7f"
       "b\xc2\x85"
       "c",
       "a b c"},
      {"a stray continuation byte",
       "a\x80"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"a sequence cut off at the end", "ab\xE2\x80", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"an overlong form", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CleanLabelText(c.text), c.expected) << c.why;
  }
}

// The conversion fails for any code point past U+00FF or for a C1 control. The empty text succeeds
// with an empty result.
TEST(LatinOneText, Table) {
  const struct {
    const char* why;
    const char* text;
    bool latin1;
    const char* expected;
  } cases[] = {
      {"ASCII stays as it is", "Orlenda", true, "Orlenda"},
      {"Western letters become single bytes", "Zo\u00eb \u00c0 \u00ff", true, "Zo\xeb \xc0 \xff"},
      {"the no-break space is printable", "a\u00a0b", true,
       "a\xa0"
       "b"},
      {"a letter past U+00FF", "\u0414\u0438", false, ""},
      {"the ellipsis", "Dictation\u2026", false, ""},
      {"a C1 control", "a\u0085b", false, ""},
      {"a four-byte code point", "\U0001F3A4", false, ""},
      {"the empty text", "", true, ""},
  };
  for (const auto& c : cases) {
    // Starting with leftover text shows that a successful conversion replaces the output rather
    // than appending to it. After a failure, the output is not checked.
    std::string latin1 = "left over";
    EXPECT_EQ(LatinOneText(c.text, &latin1), c.latin1) << c.why;
    if (c.latin1) {
      EXPECT_EQ(latin1, c.expected) << c.why;
    }
  }
}

}  // namespace
