// The recorder with its capture device calls and its file layer replaced on request, to reach
// the failure paths that a working audio system and disk never take:
//   --fail-init CODE       ma_device_init fails with CODE
//   --fail-start CODE      ma_device_init succeeds, ma_device_start fails with CODE
//   --hang-start N         the first N device starts go as the library's; every later one
//                          never returns (a sound server that stopped answering)
//   --hang-stop            the device's stop at the shut-down never returns
//   --full-at-stop         from the shut-down's device stop on, every write that would grow
//                          the file fails as on a full disk (rewrites of the header do not),
//                          and the stop waits a few blocks' time before it goes on
//   --fail-close           the file's final flush and close reports a failure
//   --hang-close           the file's final flush and close never returns (its disk does not
//                          answer any more)
//   --fast-capture         the test back-end (fast_capture_backend.h) instead of the system's
//   --show-paused          the overlay shows the take as paused from the start
// CODE must lie in the result type's range (-512 to 511).
// Every other argument reaches the recorder unchanged; the seams' are taken out.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#endif

#include "capture/system_files.h"
#include "overlay/overlay_state.h"
#include "recorder/recorder.h"
#include "tests/fast_capture_backend.h"

static ma_result gInitResult = MA_SUCCESS;
static ma_result gStartResult = MA_SUCCESS;
static int gStartsBeforeHang = -1;  // never hangs
static std::atomic<int> gStarts(0);
static bool gHangStop = false;
static bool gFullAtStop = false;
static bool gFailClose = false;
static bool gHangClose = false;
static bool gFastCapture = false;
static std::atomic<bool> gFull(false);

static ma_result FailingInit(ma_context* context, const ma_device_config* config,
                             ma_device* device) {
  if (gInitResult != MA_SUCCESS) {
    return gInitResult;
  }
  if (gFastCapture) {
    return InitFastCaptureDevice(config, device);
  }
  return ma_device_init(context, config, device);
}

static ma_result FailingStart(ma_device* device) {
  if (gStartResult != MA_SUCCESS) {
    return gStartResult;
  }
  if (gStartsBeforeHang >= 0 && gStarts.fetch_add(1) >= gStartsBeforeHang) {
    std::fputs("fault recorder: a device start that never returns\n", stderr);
    std::fflush(stderr);
    for (;;) {
      std::this_thread::sleep_for(std::chrono::hours(1));
    }
  }
  return ma_device_start(device);
}

static ma_result FaultyStop(ma_device* device) {
  if (gHangStop) {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::hours(1));
    }
  }
  if (gFullAtStop) {
    gFull.store(true);
    // Blocks keep coming meanwhile, well within the shut-down's wait for the stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
  }
  return ma_device_stop(device);
}

// The system's files, with the faults above.
static ma_vfs* System() {
  return SystemFiles();
}
static ma_result OnOpen(ma_vfs*, const char* path, ma_uint32 mode, ma_vfs_file* file) {
  return ma_vfs_open(System(), path, mode, file);
}
static ma_result OnOpenW(ma_vfs*, const wchar_t* path, ma_uint32 mode, ma_vfs_file* file) {
  return ma_vfs_open_w(System(), path, mode, file);
}
static ma_result OnClose(ma_vfs*, ma_vfs_file file) {
  while (gHangClose) {
    std::this_thread::sleep_for(std::chrono::hours(1));
  }
  const ma_result result = ma_vfs_close(System(), file);
  return gFailClose ? MA_IO_ERROR : result;
}
static ma_result OnRead(ma_vfs*, ma_vfs_file file, void* data, size_t size, size_t* read) {
  return ma_vfs_read(System(), file, data, size, read);
}
static ma_result OnWrite(ma_vfs*, ma_vfs_file file, const void* data, size_t size,
                         size_t* written) {
  ma_int64 at = 0;
  ma_file_info info;
  if (gFull.load() && ma_vfs_tell(System(), file, &at) == MA_SUCCESS &&
      ma_vfs_info(System(), file, &info) == MA_SUCCESS &&
      static_cast<ma_uint64>(at) + size > info.sizeInBytes) {
    *written = 0;
    return MA_NO_SPACE;
  }
  return ma_vfs_write(System(), file, data, size, written);
}
static ma_result OnSeek(ma_vfs*, ma_vfs_file file, ma_int64 offset, ma_seek_origin origin) {
  return ma_vfs_seek(System(), file, offset, origin);
}
static ma_result OnTell(ma_vfs*, ma_vfs_file file, ma_int64* cursor) {
  return ma_vfs_tell(System(), file, cursor);
}
static ma_result OnInfo(ma_vfs*, ma_vfs_file file, ma_file_info* info) {
  return ma_vfs_info(System(), file, info);
}

// How many arguments from `arg` on are a seam's option and its value; 0 for the recorder's.
static int SeamArguments(const std::string& arg, bool valueFollows) {
  if (valueFollows && (arg == "--fail-init" || arg == "--fail-start" || arg == "--hang-start")) {
    return 2;
  }
  const char* const kFlags[] = {"--hang-stop",  "--full-at-stop", "--fail-close",
                                "--hang-close", "--fast-capture", "--show-paused"};
  for (const char* flag : kFlags) {
    if (arg == flag) {
      return 1;
    }
  }
  return 0;
}

#ifdef _WIN32
// An argument as CommandLineToArgvW gives it back: quoted only when it must be.
static std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
    return arg;
  }
  std::wstring quoted = L"\"";
  for (size_t i = 0;; ++i) {
    size_t backslashes = 0;
    for (; i < arg.size() && arg[i] == L'\\'; ++i) {
      ++backslashes;
    }
    if (i == arg.size()) {
      quoted.append(backslashes * 2, L'\\');
      break;
    }
    quoted.append(arg[i] == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    quoted += arg[i];
  }
  return quoted + L"\"";
}

// The recorder reads its arguments from the process's UTF-16 command line, not from argv:
// the seams' options are taken out of that line in place.
static void DropSeamArgumentsFromCommandLine() {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr) {
    return;
  }
  std::wstring line;
  for (int i = 0; i < count; ++i) {
    std::string ascii;
    for (const wchar_t* c = args[i]; *c != L'\0'; ++c) {
      ascii += *c < 128 ? static_cast<char>(*c) : '?';
    }
    const int seam = SeamArguments(ascii, i + 1 < count);
    if (seam > 0) {
      i += seam - 1;
      continue;
    }
    line += (line.empty() ? L"" : L" ") + Quoted(args[i]);
  }
  LocalFree(args);
  wchar_t* buffer = GetCommandLineW();
  if (line.size() <= std::wcslen(buffer)) {
    std::memcpy(buffer, line.c_str(), (line.size() + 1) * sizeof(wchar_t));
  }
}
#endif

int main(int argc, char** argv) {
  // The seams' own options, taken out before the recorder reads the rest.
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (i + 1 < argc && std::strcmp(argv[i], "--fail-init") == 0) {
      gInitResult = static_cast<ma_result>(std::atoi(argv[i + 1]));
    } else if (i + 1 < argc && std::strcmp(argv[i], "--fail-start") == 0) {
      gStartResult = static_cast<ma_result>(std::atoi(argv[i + 1]));
    } else if (i + 1 < argc && std::strcmp(argv[i], "--hang-start") == 0) {
      gStartsBeforeHang = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--hang-stop") == 0) {
      gHangStop = true;
    } else if (std::strcmp(argv[i], "--full-at-stop") == 0) {
      gFullAtStop = true;
    } else if (std::strcmp(argv[i], "--fail-close") == 0) {
      gFailClose = true;
    } else if (std::strcmp(argv[i], "--hang-close") == 0) {
      gHangClose = true;
    } else if (std::strcmp(argv[i], "--fast-capture") == 0) {
      gFastCapture = true;
    } else if (std::strcmp(argv[i], "--show-paused") == 0) {
      gOverlayState.paused = true;
    }
    const int seam = SeamArguments(argv[i], i + 1 < argc);
    if (seam == 0) {
      rest.push_back(argv[i]);
    }
    i += seam > 0 ? seam - 1 : 0;
  }
  rest.push_back(nullptr);
#ifdef _WIN32
  DropSeamArgumentsFromCommandLine();
#endif
  static ma_vfs_callbacks faultyFiles = {OnOpen,  OnOpenW, OnClose, OnRead,
                                         OnWrite, OnSeek,  OnTell,  OnInfo};
  CaptureCalls calls = LibraryCaptureCalls();
  calls.initDevice = FailingInit;
  calls.startDevice = FailingStart;
  calls.stopDevice = FaultyStop;
  calls.files = &faultyFiles;
  return RunRecorderWith(static_cast<int>(rest.size()) - 1, rest.data(), calls);
}
