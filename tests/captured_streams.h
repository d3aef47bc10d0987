#pragma once

#include <string>

// This process's standard output and standard error sent to files for a while, as a parent's
// pipes would take them, so that a run of the recorder inside a test can be read back.
// POSIX only: on Windows the recorder reads its arguments from the process's own command
// line, so a run inside a test process cannot be given its own.
struct CapturedStreams {
  int savedOutput = -1;
  int savedError = -1;
};

// From here on standard output goes to `outputPath` and standard error to `errorPath`, each
// created empty. False when either could not be redirected; nothing is then changed.
bool BeginCapturedStreams(CapturedStreams& streams, const std::string& outputPath,
                          const std::string& errorPath);

// Standard output and standard error as they were before.
void EndCapturedStreams(CapturedStreams& streams);
