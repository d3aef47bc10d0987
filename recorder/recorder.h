#pragma once

#include "recorder/capture_calls.h"
#include "recorder/command_reader.h"

// The whole run: reads the command line, records until the parent stops or cancels, and
// returns the exit code (ExitCode: 0 after a stop or cancel, 2 a bad command line, 3 the
// file, 4 device init, 5 device start, 6 no command reader, 7 no audio from the device, 8 a
// disk that does not answer).
int RunRecorder(int argc, char** argv);
// The same with the capture calls and the file layer given, and the commands read from
// `commands` (a test's own source) instead of standard input.
int RunRecorderWith(int argc, char** argv, const CaptureCalls& calls,
                    const CommandSource& commands = CommandSource());
