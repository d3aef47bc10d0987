#pragma once

#include <miniaudio.h>

// The file layer under the WAV encoder. Each write goes straight to the system, with no
// buffer in the process, so that whatever was captured is on disk at once, and a write that
// the system takes only in part is continued. The file is created or truncated and opened for
// writing only; on Windows with no sharing. Closing flushes the file to the device first
// (fdatasync, FlushFileBuffers) and reports a failure of either. Natively the folder is also
// synced once the file is created, so that its name survives a power cut.
// On Windows the library's own layer does everything but the flush.
ma_vfs* SystemFiles();
