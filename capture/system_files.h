#pragma once

#include <miniaudio.h>

// The file layer under the WAV encoder. Each write goes straight to the system, with no
// buffer in the process, so that whatever was captured is on disk at once. The file is
// created or truncated and opened for writing only; on Windows with no sharing.
// On Windows that is the library's own layer, which already works this way.
ma_vfs* SystemFiles();
