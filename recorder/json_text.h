#pragma once

#include <string>

// Appends `utf8` to `out` as a JSON string, quotes included, escaped by the JSON library:
// quotes, backslashes and control characters are escaped; valid UTF-8 passes through
// unchanged; an invalid sequence becomes U+FFFD, so the result is always valid UTF-8 and
// valid JSON, whatever the system handed over as a device name.
void AppendJsonString(std::string& out, const std::string& utf8);

// The text of one JSON object in the protocol's own layout, fields in the order added:
// {"seq": 0, "data": "..."} (a space after each colon and comma). Numbers are added as the
// text the payload wants (a fixed number of decimals, say); strings go through
// AppendJsonString.
struct JsonObjectText {
  std::string text;  // may begin with what goes before the object (a message's word)
  bool opened = false;
};

void AddJsonInteger(JsonObjectText& object, const char* name, long long value);
void AddJsonUnsigned(JsonObjectText& object, const char* name, unsigned long long value);
void AddJsonSeconds(JsonObjectText& object, const char* name, double seconds);  // "%.3f"
void AddJsonBool(JsonObjectText& object, const char* name, bool value);
void AddJsonString(JsonObjectText& object, const char* name, const std::string& utf8);
// A value's JSON text as it stands: null, an array, an object.
void AddJsonValue(JsonObjectText& object, const char* name, const std::string& json);

// Starts a field whose value the caller appends to the returned text itself, as it stands
// (a long text with nothing to escape, built in place).
std::string& AddJsonField(JsonObjectText& object, const char* name);

// The object's text, braces included.
std::string JsonObjectDone(const JsonObjectText& object);
