/*
 * Builds the protocol's JSON object text field by field: each adder writes a comma or the opening
 * brace, the quoted name and ": ", then its value. `opened` carries between calls whether any
 * field was written, and JsonObjectDone closes the object.
 */
#include "recorder/json_text.h"

#include <cstdio>

#include <nlohmann/json.hpp>

void AppendJsonString(std::string& out, const std::string& utf8) {
  out += nlohmann::json(utf8).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

static void AddName(JsonObjectText& object, const char* name) {
  object.text += object.opened ? ", " : "{";
  object.opened = true;
  AppendJsonString(object.text, name);
  object.text += ": ";
}

std::string& AddJsonField(JsonObjectText& object, const char* name) {
  AddName(object, name);
  return object.text;
}

void AddJsonValue(JsonObjectText& object, const char* name, const std::string& json) {
  AddName(object, name);
  object.text += json;
}

void AddJsonInteger(JsonObjectText& object, const char* name, long long value) {
  AddJsonValue(object, name, std::to_string(value));
}

void AddJsonUnsigned(JsonObjectText& object, const char* name, unsigned long long value) {
  AddJsonValue(object, name, std::to_string(value));
}

void AddJsonSeconds(JsonObjectText& object, const char* name, double seconds) {
  char text[40];
  // Three fixed decimals: 1.23456 becomes 1.235.
  std::snprintf(text, sizeof text, "%.3f", seconds);
  AddJsonValue(object, name, text);
}

void AddJsonBool(JsonObjectText& object, const char* name, bool value) {
  AddJsonValue(object, name, value ? "true" : "false");
}

void AddJsonString(JsonObjectText& object, const char* name, const std::string& utf8) {
  AddName(object, name);
  AppendJsonString(object.text, utf8);
}

std::string JsonObjectDone(const JsonObjectText& object) {
  // With no fields this appends {} to any leading text.
  return object.text + (object.opened ? "}" : "{}");
}
