#pragma once

#include <cstdint>
#include <string>

// Every line the recorder sends its parent. Standard output carries the messages and is
// flushed after each complete line; standard error carries ERROR and WARNING lines and
// flushes pending standard output first, as if tied to it.

// Makes standard error unbuffered and keeps a parent that stopped reading from killing
// the recorder (write failures are ignored instead).
void ConfigureStandardStreams();

// The level line for a level in thousandths of full scale: "LEVEL 0.500\n".
std::string FormatLevelLine(int32_t level);

// Text that ends the run before any recording (--help, --version, --list-devices).
void WriteText(const std::string& text);

void WriteReady();
void WriteLevel(int32_t level);
// Before OpenActionLines the first action is held, not written: no line may come before
// READY. It is dropped when READY never comes.
void WriteAction(const char* name);
// READY and its DEVICE line are out: writes the held action, and every later one at once.
void OpenActionLines();
void WritePauseAnswer(bool paused);         // "PAUSED" or "RESUMED"
void WriteAutoStop(const char* reason);     // AUTOSTOP {"reason": "<reason>"}
void WriteTake(const std::string& line);    // the TAKE line, line feed included
void WriteDevice(const std::string& json);  // "DEVICE <json>"
void WriteStopped(const std::string& outputPath);
void WriteCancelled();

// "ERROR <text>\n" or "WARNING <text>\n" on standard error.
void WriteErrorLine(const char* text);
void WriteErrorWithResult(const char* text, int result);  // "ERROR <text><result>\n"
void WriteWarningLine(const char* text);
void WriteWarningWithNumber(const char* text, int number);  // "WARNING <text><number>\n"
