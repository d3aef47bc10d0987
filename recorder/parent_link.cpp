#include "recorder/parent_link.h"

#include <cstdio>

#include "recorder/platform.h"

void ConfigureStandardStreams() {
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  IgnoreBrokenPipe();
}

std::string FormatLevelLine(int32_t level) {
  char text[32];
  std::snprintf(text, sizeof text, "LEVEL %.3f\n", level / 1000.0);
  return text;
}

static void WriteOutput(const char* first, const char* second) {
  std::fputs(first, stdout);
  std::fputs(second, stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

void WriteReady() {
  WriteOutput("READY", "");
}

void WriteLevel(int32_t level) {
  std::printf("LEVEL %.3f\n", level / 1000.0);
  std::fflush(stdout);
}

void WriteAction(const char* name) {
  WriteOutput("ACTION ", name);
}

void WriteStopped(const std::string& outputPath) {
  WriteOutput("STOPPED ", outputPath.c_str());
}

void WriteCancelled() {
  WriteOutput("CANCELLED", "");
}

static void WriteDiagnostic(const char* kind, const char* text, const char* tail) {
  std::fflush(stdout);  // standard error is tied to standard output
  std::fputs(kind, stderr);
  std::fputs(text, stderr);
  std::fputs(tail, stderr);
  std::fputs("\n", stderr);
}

void WriteErrorLine(const char* text) {
  WriteDiagnostic("ERROR ", text, "");
}

void WriteErrorWithResult(const char* text, int result) {
  char number[16];
  std::snprintf(number, sizeof number, "%d", result);
  WriteDiagnostic("ERROR ", text, number);
}

void WriteWarningLine(const char* text) {
  WriteDiagnostic("WARNING ", text, "");
}
