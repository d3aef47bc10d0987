/*
 * Tests JSON text building. AppendJsonString quotes a text, escapes quotes, backslashes and every
 * control character below 0x20, and passes valid UTF-8 through. The JsonObjectText helpers lay out
 * the members of an object.
 */
#include "recorder/json_text.h"

#include <gtest/gtest.h>

namespace {

// Appends to an empty string so that each case compares the whole output, the surrounding quotes
// included.
std::string Json(const std::string& text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

TEST(AppendJsonString, Table) {
  struct {
    std::string text;
    std::string json;
    const char* why;
  } cases[] = {
      {"", "\"\"", "empty"},
      {"Built-in Microphone", "\"Built-in Microphone\"", "spaces pass"},
      {"Mic \"Pro\"", "\"Mic \\\"Pro\\\"\"", "quotes"},
      {"C:\\mic\\", "\"C:\\\\mic\\\\\"", "backslashes"},
      {"a/b", "\"a/b\"", "a solidus needs no escape"},
      {"a\nb\rc\td", "\"a\\nb\\rc\\td\"", "line ends and tab"},
      {"\b\f", "\"\\b\\f\"", "backspace and form feed"},
      {std::string("a\0b", 3), "\"a\\u0000b\"", "an embedded NUL"},
      {"\x01\x1f", "\"\\u0001\\u001f\"", "other control characters"},
      {"\x7f", "\"\x7f\"", "DEL is no control character to JSON: it passes"},
      {"Mikrofon (Zo\xC3\xAB)", "\"Mikrofon (Zo\xC3\xAB)\"", "two-byte UTF-8 passes"},
      {"\xE9\xBA\xA6\xE5\x85\x8B\xE9\xA3\x8E", "\"\xE9\xBA\xA6\xE5\x85\x8B\xE9\xA3\x8E\"", "CJK"},
      {"\xF0\x9F\x8E\xA4", "\"\xF0\x9F\x8E\xA4\"", "a four-byte emoji"},
      {"\xEF\xBF\xBF", "\"\xEF\xBF\xBF\"", "U+FFFF is valid"},
      {"\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\"", "U+10FFFF, the last code point"},
      {"Zo\xEB", "\"Zo\xEF\xBF\xBD\"", "Latin-1 byte, not UTF-8"},
      {"\x80x", "\"\xEF\xBF\xBDx\"", "a stray continuation byte"},
      {"\xC3", "\"\xEF\xBF\xBD\"", "a sequence cut at the end"},
      {"\xE2\x82x", "\"\xEF\xBF\xBDx\"", "a sequence cut before ASCII: one for the cut part"},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"", "an overlong solidus"},
      {"\xE0\x80\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", "an overlong three-byte form"},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", "a UTF-16 surrogate"},
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", "past U+10FFFF"},
      {"\xFF\"", "\"\xEF\xBF\xBD\\\"\"", "an invalid byte before a quote"},
  };
  // Each invalid byte yields one three-byte replacement sequence, with one exception: a sequence
  // that begins validly but is cut short yields just one for the cut part, so "\xE2\x82x" gives
  // one where "\xC0\xAF" gives two.
  for (const auto& c : cases) {
    EXPECT_EQ(Json(c.text), c.json) << c.why;
  }
}

// The text is appended after whatever the string already holds, which is how object members are
// built up.
TEST(AppendJsonString, Appends) {
  std::string out = "{\"id\": ";
  AppendJsonString(out, "x");
  EXPECT_EQ(out, "{\"id\": \"x\"");
}

// Members keep the order in which they are added and are separated by ", ". Unsigned values reach
// the full 64-bit maximum, seconds print with three decimals (1.25 gives 1.250), and AddJsonValue
// inserts its text as it is, without quotes.
TEST(JsonObjectText, TheProtocolsLayout) {
  JsonObjectText object;
  // Calling JsonObjectDone on an empty object gives "{}", and members can still be added to the
  // object afterwards.
  EXPECT_EQ(JsonObjectDone(object), "{}");
  AddJsonUnsigned(object, "seq", 18446744073709551615ull);
  AddJsonInteger(object, "n", -3);
  AddJsonSeconds(object, "s", 1.25);
  AddJsonBool(object, "b", false);
  AddJsonValue(object, "v", "null");
  AddJsonString(object, "x", "a\"\xFF");
  EXPECT_EQ(JsonObjectDone(object),
            "{\"seq\": 18446744073709551615, \"n\": -3, \"s\": 1.250, \"b\": false, \"v\": null, "
            "\"x\": \"a\\\"\xEF\xBF\xBD\"}");
}

}  // namespace
