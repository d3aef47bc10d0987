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

/* The library's PulseAudio back-end, when a connection fails, frees the connection's main loop
   but never releases the connection itself: each failed opening then keeps a file descriptor
   and a 64 MiB memory pool for good. This check connects as the library does, with the
   functions that `context` loaded, and releases everything on every path. */
ma_bool32 SoundServerAnswers(ma_context* context) {
#if defined(MA_HAS_PULSEAUDIO)
  ma_pa_mainloop* loop;
  ma_pa_context* connection;
  ma_pa_context_state_t state = MA_PA_CONTEXT_UNCONNECTED;
  int connected;
  if (context == NULL || context->backend != ma_backend_pulseaudio) {
    return MA_TRUE;
  }
  loop = ((ma_pa_mainloop_new_proc)context->pulse.pa_mainloop_new)();
  if (loop == NULL) {
    return MA_FALSE;
  }
  connection = ((ma_pa_context_new_proc)context->pulse.pa_context_new)(
      ((ma_pa_mainloop_get_api_proc)context->pulse.pa_mainloop_get_api)(loop),
      context->pulse.pApplicationName);
  if (connection == NULL) {
    ((ma_pa_mainloop_free_proc)context->pulse.pa_mainloop_free)(loop);
    return MA_FALSE;
  }
  connected = ((ma_pa_context_connect_proc)context->pulse.pa_context_connect)(
      connection, context->pulse.pServerName, MA_PA_CONTEXT_NOAUTOSPAWN, NULL);
  while (connected >= 0) {
    state = ((ma_pa_context_get_state_proc)context->pulse.pa_context_get_state)(connection);
    if (state == MA_PA_CONTEXT_READY || state == MA_PA_CONTEXT_FAILED ||
        state == MA_PA_CONTEXT_TERMINATED) {
      break;
    }
    if (((ma_pa_mainloop_iterate_proc)context->pulse.pa_mainloop_iterate)(loop, 1, NULL) < 0) {
      break;
    }
  }
  ((ma_pa_context_disconnect_proc)context->pulse.pa_context_disconnect)(connection);
  ((ma_pa_context_unref_proc)context->pulse.pa_context_unref)(connection);
  ((ma_pa_mainloop_free_proc)context->pulse.pa_mainloop_free)(loop);
  return state == MA_PA_CONTEXT_READY ? MA_TRUE : MA_FALSE;
#else
  (void)context;
  return MA_TRUE;
#endif
}
