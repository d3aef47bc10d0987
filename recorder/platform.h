#pragma once

// The few process-wide settings that differ between Windows and POSIX.

// POSIX: a write to a pipe whose reader has gone must fail, not kill the process and lose
// the recording. Windows has no such signal; nothing to do.
void IgnoreBrokenPipe();

// POSIX: the ALSA and JACK client libraries, which the audio library may load while it
// looks for a capture device, print their own diagnostics on standard error; silence them
// so standard error carries only the recorder's lines. Nothing to do on Windows.
void QuietAudioClientLibraries();
