/*
 * Points the process's standard output and standard error at files by swapping file descriptors,
 * and keeps duplicates of the originals so EndCapturedStreams can put them back.
 */
#include "tests/captured_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

// Returns a duplicate of the old descriptor, or -1 with fd left as it was; the opened file's own
// descriptor is closed because fd now refers to the file.
static int Redirect(int fd, const std::string& path) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (file < 0) {
    return -1;
  }
  const int saved = dup(fd);
  if (saved >= 0 && dup2(file, fd) < 0) {
    close(saved);
    close(file);
    return -1;
  }
  close(file);
  return saved;
}

static void Restore(int fd, int& saved) {
  if (saved >= 0) {
    dup2(saved, fd);
    close(saved);
    // Resetting to -1 makes a second restore do nothing.
    saved = -1;
  }
}

bool BeginCapturedStreams(CapturedStreams& streams, const std::string& outputPath,
                          const std::string& errorPath) {
  // Flushing first sends text that is already buffered to the old destination rather than into the
  // files.
  std::fflush(stdout);
  std::fflush(stderr);
  streams.savedOutput = Redirect(STDOUT_FILENO, outputPath);
  streams.savedError = streams.savedOutput >= 0 ? Redirect(STDERR_FILENO, errorPath) : -1;
  // A failed standard error redirect undoes the standard output one, so a false return leaves both
  // streams as they were.
  if (streams.savedError < 0) {
    Restore(STDOUT_FILENO, streams.savedOutput);
    return false;
  }
  return true;
}

void EndCapturedStreams(CapturedStreams& streams) {
  std::fflush(stdout);
  std::fflush(stderr);
  Restore(STDOUT_FILENO, streams.savedOutput);
  Restore(STDERR_FILENO, streams.savedError);
}
