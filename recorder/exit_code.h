#pragma once

// The process's exit codes, as the README's table lists them:
//   0  done: STOPPED or CANCELLED was written, or a query (--version, --help,
//      --list-devices) was answered
//   1  a query's answer could not be written to standard output
//   2  a bad command line: a missing path, an invalid value, and under a named protocol 2
//      an unknown or a repeated option
//   3  the file could not be created, or its header not written in full
//   4  no capture device opens; with --list-devices, the devices could not be listed
//   5  the capture device would not start
//   6  the command reader could not be started
//   7  the capture device delivered no audio
//   8  the recording file's disk does not answer
enum ExitCode : int {
  kExitDone = 0,
  kExitAnswerLost = 1,
  kExitCommandLine = 2,
  kExitFile = 3,
  kExitDevice = 4,
  kExitDeviceStart = 5,
  kExitCommandReader = 6,
  kExitNoAudio = 7,
  kExitDiskUnanswered = 8,
  kRunGoesOn = -1,  // no exit code: the run goes on (a take or a session begins, or records)
};
