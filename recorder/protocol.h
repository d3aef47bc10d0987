#pragma once

// The protocols the recorder speaks, each one table of what it has: a parent names the one it
// speaks (--protocol), and no line or command of a later one ever reaches it.

// The highest protocol this recorder speaks, which --version reports: 1 was that of 0.1.0;
// 2 added the device choice, the DEVICE, TAKE, AUTOSTOP, PAUSED and RESUMED lines, the
// PAUSE and RESUME commands, the hands-free options, and the AUDIO and SPEECH lines of
// --stream and --speech-events.
constexpr int kProtocolVersion = 2;

// The lines and commands that not every protocol has. READY, LEVEL, ACTION, STOPPED and
// CANCELLED, STOP, CANCEL and the warnings of a failure that would pass for success are in
// every protocol, so they are not listed.
enum class ProtocolItem {
  DeviceLine,      // DEVICE {json}
  TakeLine,        // TAKE {json}
  AutoStopLine,    // AUTOSTOP {json}
  PauseAnswers,    // PAUSED, RESUMED
  PauseCommands,   // PAUSE, RESUME
  SilenceWarning,  // the digital-silence WARNING: advice, not a failure
  AudioLines,      // AUDIO {json}, with --stream
  SpeechLines,     // SPEECH {json}, with --speech-events
  DropWarning,     // the WARNING of audio lost behind a writer that fell a whole ring behind
  NameWarning,     // the WARNING of a file name whose extension says another format
};

// Whether `protocol` (1 .. kProtocolVersion) has `item`.
bool ProtocolHas(int protocol, ProtocolItem item);

// The protocol that the recorder speaks for the rest of the run (1 until it is set): the
// writers of the lines ask it.
void SetSpokenProtocol(int protocol);
int SpokenProtocol();
bool SpokenProtocolHas(ProtocolItem item);
