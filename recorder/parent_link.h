#pragma once

#include <cstdint>
#include <string>

// Every line the recorder sends its parent. A line that the spoken protocol lacks (see
// protocol.h) is not written. Standard output carries the messages and is
// flushed after each complete line; standard error carries ERROR and WARNING lines and
// flushes pending standard output first, as if tied to it.

// Makes standard error unbuffered and keeps a parent that stopped reading from killing
// the recorder (write failures are ignored instead).
void ConfigureStandardStreams();

// The level line for a level in thousandths of full scale: "LEVEL 0.500\n".
std::string FormatLevelLine(int32_t level);

// Writes the answer of a run that ends before any recording (--help, --version,
// --list-devices) and returns its exit code: 0, or 1 with an ERROR line when it could not
// all be written (a full disk behind a redirection, say), as the answer is then lost.
int WriteQueryAnswer(const std::string& text);

void WriteReady();
void WriteLevel(int32_t level);
// Before OpenActionLines the first action is held, not written: no line may come before
// READY. It is dropped when READY never comes.
void WriteAction(const char* name);
// READY and its DEVICE line are out: writes the held action, and every later one at once.
void OpenActionLines();
// A take begins: its actions are held again until its READY, and one held for an earlier
// take is dropped.
void CloseActionLines();
void WritePauseAnswer(bool paused);         // "PAUSED" or "RESUMED"
void WriteAutoStop(const char* reason);     // AUTOSTOP {"reason": "<reason>"}
void WriteTake(const std::string& line);    // the TAKE line, line feed included
void WriteDevice(const std::string& json);  // "DEVICE <json>"
void WriteStopped(const std::string& outputPath);
void WriteCancelled();
void WriteArmed();     // "ARMED": a session's device delivers and no take runs
void WriteReleased();  // "RELEASED": a session's device is closed

// "WARNING take not started: <text>" on standard error: a session's take that could not
// start, with the text that a single run's ERROR line would carry.
void WriteTakeNotStarted(const std::string& text);

// "ERROR <text>\n" or "WARNING <text>\n" on standard error.
void WriteErrorLine(const char* text);
void WriteErrorWithResult(const char* text, int result);  // "ERROR <text><result>\n"
void WriteWarningLine(const char* text);
void WriteSilenceWarning();                                 // the digital-silence advice
void WriteWarningWithNumber(const char* text, int number);  // "WARNING <text><number>\n"
