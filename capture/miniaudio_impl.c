/* The audio library's implementation, compiled once in a unit of its own: it is large and
   slow to build, and its own warnings are not this program's.
   Without the null back-end: a machine with no microphone must fail to start, not record
   silence that looks like success. */
#define MA_NO_NULL
#define MINIAUDIO_IMPLEMENTATION
#include <miniaudio.h>

#include "capture/system_result.h"

/* The library's own mapping of a system error, so that the program's file layer reports
   the same codes as the library's. */
ma_result ResultFromErrno(int error) {
  return ma_result_from_errno(error);
}
