#pragma once

#include <string>

#include <miniaudio.h>

#include "capture/live_header.h"

// The output file's path, in the forms the recorder needs it.
struct OutputPath {
  std::string forParent;  // the bytes that the STOPPED line carries
  std::wstring wide;      // Windows: the path as opened and removed (UTF-16); else empty
};

// Takes the path at argument `index`, the one that ParseCommandLine found. On Windows it
// comes from the UTF-16 command line, because the narrow arguments cannot hold a name outside
// the ANSI code page; the STOPPED line then carries it in the ANSI code page when it converts
// there and back unchanged (every path that narrow calls could open), and in UTF-8 otherwise.
// Returns false when the path is empty.
bool FindOutputFile(int argc, char** argv, int index, OutputPath& path);

// Takes a path given as text (a session's START): UTF-8 on Windows, the bytes elsewhere.
// Returns false when it is empty.
bool OutputPathFromText(const std::string& text, OutputPath& path);

// Creates the file on the path for writing through `files` (a path too long for the classic
// calls is opened in its extended-length form); returns the library's result.
ma_result OpenOutputFile(const OutputPath& path, LiveHeaderFiles& files, ma_vfs_file& file);

// Deletes the output file through the same form of the path that opened it. Returns 0 when
// the file is gone (a file that was already missing included), else the system's error
// (errno; on Windows GetLastError).
int RemoveOutputFile(const OutputPath& path);
