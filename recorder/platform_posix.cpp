#include "recorder/platform.h"

#include <dlfcn.h>
#include <signal.h>

#include <cstdarg>

void IgnoreBrokenPipe() {
  signal(SIGPIPE, SIG_IGN);
}

static void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
static void DropJackMessage(const char*) {}

void QuietAudioClientLibraries() {
  // The handles stay open on purpose: the audio library loads the same libraries later and
  // must find these handlers in place.
  if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL)) {
    typedef void (*AlsaHandler)(const char*, int, const char*, int, const char*, ...);
    typedef int (*SetAlsaHandler)(AlsaHandler);
    if (SetAlsaHandler set = (SetAlsaHandler)dlsym(alsa, "snd_lib_error_set_handler")) {
      set(DropAlsaMessage);
    }
  }
  const char* jackNames[] = {"libjack.so", "libjack.so.0"};
  for (const char* name : jackNames) {
    if (void* jack = dlopen(name, RTLD_NOW | RTLD_GLOBAL)) {
      typedef void (*SetJackHandler)(void (*)(const char*));
      if (SetJackHandler set = (SetJackHandler)dlsym(jack, "jack_set_error_function")) {
        set(DropJackMessage);
      }
      if (SetJackHandler set = (SetJackHandler)dlsym(jack, "jack_set_info_function")) {
        set(DropJackMessage);
      }
    }
  }
}
