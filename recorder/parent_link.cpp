/*
 * Formats every protocol line. Standard-output lines go through PostOutputLine, so they reach the
 * writer thread or are written at once. ERROR and WARNING lines go straight to standard error.
 * Items missing from the spoken protocol are skipped. ACTION lines are gated by main-thread state:
 * before OpenActionLines, only the first action is held.
 */
#include "recorder/parent_link.h"

#include <cstdio>

#include "recorder/exit_code.h"
#include "recorder/output_writer.h"
#include "recorder/platform.h"
#include "recorder/protocol.h"

void ConfigureStandardStreams() {
  OpenMissingStandardStreams();
  // Unbuffered, so each diagnostic reaches the parent as it is written, with no flush.
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  IgnoreWriteSignals();
}

std::string FormatLevelLine(int32_t level) {
  char text[32];
  // Thousandths to a fraction. 500 gives "LEVEL 0.500\n", and -1 gives "LEVEL -0.001\n". 32 bytes
  // hold any int32_t.
  std::snprintf(text, sizeof text, "LEVEL %.3f\n", level / 1000.0);
  return text;
}

static void WriteOutput(const char* first, const char* second) {
  // Posted as a non-level line, so it neither replaces nor is replaced by a waiting line.
  PostOutputLine(std::string(first) + second + "\n", false);
}

int WriteQueryAnswer(const std::string& text) {
  // Called before StartOutputWriter, so PostOutputLine writes directly and its result tells
  // whether the answer reached the parent.
  if (PostOutputLine(text, false)) {
    return kExitDone;
  }
  WriteErrorLine("standard output could not be written");
  return kExitAnswerLost;
}

void WriteReady() {
  WriteOutput("READY", "");
}

void WriteLevel(int32_t level) {
  PostOutputLine(FormatLevelLine(level), true);
}

// Main thread only, as the overlay's clicks and READY are.
static bool gActionLinesOpen = false;
static const char* gHeldAction = nullptr;

void WriteAction(const char* name) {
  if (!gActionLinesOpen) {
    // Only the first action is kept. Any later one before READY is dropped.
    if (gHeldAction == nullptr) {
      gHeldAction = name;
    }
    return;
  }
  WriteOutput("ACTION ", name);
}

void CloseActionLines() {
  gActionLinesOpen = false;
  gHeldAction = nullptr;
}

void OpenActionLines() {
  gActionLinesOpen = true;
  // The held action goes out right after READY and before any later action.
  if (gHeldAction != nullptr) {
    WriteOutput("ACTION ", gHeldAction);
    gHeldAction = nullptr;
  }
}

void WritePauseAnswer(bool paused) {
  if (!SpokenProtocolHas(ProtocolItem::PauseAnswers)) {
    return;
  }
  WriteOutput(paused ? "PAUSED" : "RESUMED", "");
}

void WriteAutoStop(const char* reason) {
  if (!SpokenProtocolHas(ProtocolItem::AutoStopLine)) {
    return;
  }
  // Builds AUTOSTOP {"reason": "<reason>"} with the reason inserted as given.
  PostOutputLine(std::string("AUTOSTOP {\"reason\": \"") + reason + "\"}\n", false);
}

void WriteTake(const std::string& line) {
  if (!SpokenProtocolHas(ProtocolItem::TakeLine)) {
    return;
  }
  PostOutputLine(line, false);
}

void WriteDevice(const std::string& json) {
  if (!SpokenProtocolHas(ProtocolItem::DeviceLine)) {
    return;
  }
  WriteOutput("DEVICE ", json.c_str());
}

void WriteArmed() {
  WriteOutput("ARMED", "");
}

void WriteReleased() {
  WriteOutput("RELEASED", "");
}

void WriteTakeNotStarted(const std::string& text) {
  // A WARNING on standard error in every protocol, not gated by the spoken protocol.
  WriteWarningLine(("take not started: " + text).c_str());
}

void WriteStopped(const std::string& outputPath) {
  WriteOutput("STOPPED ", outputPath.c_str());
}

void WriteCancelled() {
  WriteOutput("CANCELLED", "");
}

// Standard output is flushed line by line by its one writer, so nothing of it is pending
// here; flushing it from this thread could block on a parent that does not read.
static void WriteDiagnostic(const char* kind, const char* text, const char* tail) {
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
  // 16 bytes hold any 32-bit int with its sign and terminator.
  std::snprintf(number, sizeof number, "%d", result);
  WriteDiagnostic("ERROR ", text, number);
}

void WriteWarningLine(const char* text) {
  WriteDiagnostic("WARNING ", text, "");
}

void WriteSilenceWarning() {
  if (SpokenProtocolHas(ProtocolItem::SilenceWarning)) {
    // Advice only, so it is written just where the protocol has SilenceWarning.
    WriteWarningLine("the microphone delivers only silence; it may be muted or the wrong device");
  }
}

void WriteWarningWithNumber(const char* text, int number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", number);
  WriteDiagnostic("WARNING ", text, digits);
}
