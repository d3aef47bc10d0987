/*
 * Implements the platform calls for POSIX with file descriptors, signal handlers, per-thread
 * signal masks and dlopen. It covers missing standard descriptors, ignoring SIGPIPE and SIGXFSZ,
 * and routing stop signals to RequestStop on the main thread. While the capture device opens,
 * standard error is silenced by pointing descriptor 2 at /dev/null and restoring it afterwards.
 * Arguments are the given bytes, and the fast exit flushes stdio first.
 */
#include "recorder/platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "recorder/stop_request.h"

void OpenMissingStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    // F_GETFD fails with EBADF only on a closed descriptor. Going upward from 0 makes each open
    // land on the number being checked: with 0 and 1 closed, the opens return 0 and then 1.
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // open() takes the lowest free number, which is this one.
      open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    }
  }
}

void IgnoreWriteSignals() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);  // a file-size limit then fails the write, like a full disk
}

long ReadStandardInput(char* buffer, size_t size) {
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, size);
    // Retries only a read interrupted by a signal. Any other failure returns -1, and 0 means the
    // end of input.
    if (n >= 0 || errno != EINTR) {
      return static_cast<long>(n);
    }
  }
}

static void OnStopSignal(int) {
  RequestStop();
}

void InstallStopSignals() {
  struct sigaction action;
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART lets calls interrupted by the handler resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  for (int number : signals) {
    sigaction(number, &action, nullptr);
  }
}

void KeepStopSignalsFromThisThread() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  // Blocks the three stop signals for the calling thread only. Other threads keep their own masks.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

// No console-close wait exists on POSIX, so there is nothing to release.
void SignalShutDownFinished() {}

int BeginQuietDeviceOpen() {
  // Flushed first, so that recorder text still buffered goes to the real standard error, not
  // /dev/null.
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  // Redirected only when both descriptors opened. A returned -1 makes EndQuietDeviceOpen restore
  // nothing.
  if (saved >= 0 && null >= 0) {
    dup2(null, STDERR_FILENO);
  }
  if (null >= 0) {
    close(null);
  }
  return saved;
}

static void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
static void DropJackMessage(const char*) {}

// RTLD_NOLOAD: only a library that the audio library already loaded is touched.
static void* LoadedLibrary(const char* name) {
  // With RTLD_NOLOAD, the handle is non-null only for a library already in the process, and it
  // adds a reference.
  return dlopen(name, RTLD_NOW | RTLD_NOLOAD);
}

static void QuietLoadedLibraries() {
  if (void* alsa = LoadedLibrary("libasound.so.2")) {
    typedef void (*AlsaHandler)(const char*, int, const char*, int, const char*, ...);
    typedef int (*SetAlsaHandler)(AlsaHandler);
    // A library without the setter is left as it is.
    if (SetAlsaHandler set = (SetAlsaHandler)dlsym(alsa, "snd_lib_error_set_handler")) {
      set(DropAlsaMessage);
    }
    dlclose(alsa);  // drops only the reference taken here
  }
  // Either name may be the one loaded, so both are tried.
  const char* jackNames[] = {"libjack.so", "libjack.so.0"};
  for (const char* name : jackNames) {
    if (void* jack = LoadedLibrary(name)) {
      typedef void (*SetJackHandler)(void (*)(const char*));
      if (SetJackHandler set = (SetJackHandler)dlsym(jack, "jack_set_error_function")) {
        set(DropJackMessage);
      }
      if (SetJackHandler set = (SetJackHandler)dlsym(jack, "jack_set_info_function")) {
        set(DropJackMessage);
      }
      dlclose(jack);
    }
  }
}

void EndQuietDeviceOpen(int saved) {
  if (saved >= 0) {
    // Standard error is restored before the handlers are installed, whether or not the redirect
    // happened.
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
  QuietLoadedLibraries();
}

std::vector<std::string> ArgumentsAsUtf8(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void EndProcessAtOnce(int code) {
  // _exit skips stdio clean-up, so every C stream is flushed here by hand.
  std::fflush(nullptr);
  _exit(code);
}
