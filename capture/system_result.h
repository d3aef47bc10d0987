#pragma once

#include <miniaudio.h>

#ifdef __cplusplus
extern "C" {
#endif

// The audio library's result code for a C runtime or POSIX error number.
ma_result ResultFromErrno(int error);

#ifdef __cplusplus
}
#endif
