/*
 * Implements the platform calls for Windows. Standard input is read from its raw handle. Console
 * control events go to RequestStop. A manual-reset event lets the close handler wait until the
 * shut-down is signalled. Arguments come from the UTF-16 command line. The POSIX-only settings are
 * empty here.
 */
#include "recorder/platform.h"

#include <windows.h>

#include <cstdio>

#include <shellapi.h>

#include "text/path_text_win32.h"
#include "recorder/stop_request.h"

static HANDLE gShutDownFinished = nullptr;

void OpenMissingStandardStreams() {}

void IgnoreWriteSignals() {}

void KeepStopSignalsFromThisThread() {}

long ReadStandardInput(char* buffer, size_t size) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) {
    // With no usable input handle, the read reports the end of input.
    return 0;
  }
  DWORD read = 0;
  // Caps one read at 65536 bytes so the size fits a DWORD. A 1 MiB buffer is read 65536 bytes at a
  // time.
  const DWORD wanted = size < 65536 ? static_cast<DWORD>(size) : 65536;
  if (!ReadFile(input, buffer, wanted, &read, nullptr)) {
    return -1;  // a broken pipe is the parent's end of input
  }
  return static_cast<long>(read);
}

static BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      RequestStop();
      return TRUE;
    case CTRL_CLOSE_EVENT:
      // The system ends the process as soon as this returns: wait for the file.
      RequestStop();
      if (gShutDownFinished != nullptr) {
        // Blocks the handler thread until SignalShutDownFinished sets the event. Without the
        // event, it returns at once.
        WaitForSingleObject(gShutDownFinished, INFINITE);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

void InstallStopSignals() {
  // Manual reset (TRUE) and initially clear (FALSE). Once set, it stays set, so every waiting or
  // later close handler passes.
  gShutDownFinished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void SignalShutDownFinished() {
  if (gShutDownFinished != nullptr) {
    SetEvent(gShutDownFinished);
  }
}

int BeginQuietDeviceOpen() {
  // No descriptor is saved on Windows. EndQuietDeviceOpen ignores the value.
  return -1;
}

void EndQuietDeviceOpen(int) {}

std::vector<std::string> ArgumentsAsUtf8(int argc, char** argv) {
  int wideCount = 0;
  LPWSTR* wideArgs = CommandLineToArgvW(GetCommandLineW(), &wideCount);
  if (wideArgs == nullptr) {
    // Falls back to the narrow arguments, as FindOutputFile does, so indices from the parser match
    // either way.
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> arguments;
  for (int i = 0; i < wideCount; ++i) {
    arguments.push_back(Utf8FromWide(wideArgs[i]));
  }
  LocalFree(wideArgs);
  return arguments;
}

void EndProcessAtOnce(int code) {
  std::fflush(nullptr);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  ExitProcess(static_cast<UINT>(code));  // not reached
}
