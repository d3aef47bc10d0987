#pragma once

// The few process-wide settings that differ between Windows and POSIX.

// POSIX: a write to a pipe whose reader has gone must fail, not kill the process and lose
// the recording. Windows has no such signal; nothing to do.
void IgnoreBrokenPipe();

// POSIX: opening the capture device may load the ALSA or JACK client libraries, which print
// their own diagnostics on standard error, where only the recorder's lines belong.
// BeginQuietDeviceOpen silences standard error for the length of the opening and returns
// what EndQuietDeviceOpen needs to restore it; EndQuietDeviceOpen also installs silent
// handlers in whichever of the two libraries stayed loaded, for what they might say later.
// Libraries that the opening never needed are not loaded. Nothing to do on Windows.
int BeginQuietDeviceOpen();
void EndQuietDeviceOpen(int saved);
