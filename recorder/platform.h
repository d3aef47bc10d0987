#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The few process-wide settings and calls that differ between Windows and POSIX.

// POSIX: puts /dev/null on any of the standard descriptors 0 to 2 that a parent left
// closed, so that the output file never takes one of their numbers and the protocol's
// lines never land in the recording. Nothing to do on Windows.
void OpenMissingStandardStreams();

// POSIX: a write to a pipe whose reader has gone, or past a file-size limit, must fail,
// not kill the process and lose the recording. Windows has no such signals.
void IgnoreWriteSignals();

// Reads from the standard input handle itself (no C runtime stream, so no runtime lock is
// held while it waits). Returns the count read, 0 at the end of input, negative on error.
long ReadStandardInput(char* buffer, size_t size);

// Makes the usual requests to end a process finish the recording as STOP does: SIGINT,
// SIGTERM and SIGHUP on POSIX; Ctrl-C, Ctrl-Break and closing the console on Windows.
void InstallStopSignals();

// POSIX: the calling thread no longer takes the stop signals, which then all go to the main
// thread, whose ticks wake it at least every 50 ms. Every thread of the recorder's own calls
// it first (the audio library's threads, started from the opening's, inherit it): a
// sanitizer runtime holds a signal back until its thread next calls into it, and a thread
// that waits without end or ends soon after would otherwise never run the handler. Nothing
// on Windows.
void KeepStopSignalsFromThisThread();

// The shut-down has finished: a console-close handler, after which the system ends the
// process, may return now.
void SignalShutDownFinished();

// POSIX: opening the capture device may load the ALSA or JACK client libraries, which print
// their own diagnostics on standard error, where only the recorder's lines belong.
// BeginQuietDeviceOpen silences standard error for the length of the opening and returns
// what EndQuietDeviceOpen needs to restore it; EndQuietDeviceOpen also installs silent
// handlers in whichever of the two libraries stayed loaded, for what they might say later.
// Libraries that the opening never needed are not loaded. Nothing to do on Windows.
int BeginQuietDeviceOpen();
void EndQuietDeviceOpen(int saved);

// The arguments as UTF-8 text: on Windows from the UTF-16 command line, whatever the ANSI
// code page holds (the narrow ones when that cannot be read); elsewhere the bytes given.
std::vector<std::string> ArgumentsAsUtf8(int argc, char** argv);

// Ends the process with `code` at once, without the run-time's and the system libraries'
// clean-up: for a run that left a capture device behind to a release that never returned,
// whose library may still be inside it (under Wine, its detach then crashes).
[[noreturn]] void EndProcessAtOnce(int code);
