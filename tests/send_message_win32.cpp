// Sends the overlay the messages that Windows itself sends at a close or a logoff, as a
// second process does, and reports what the recording's file looks like the moment the
// send has returned:
//   orlenda-send-message close              posts WM_CLOSE (taskkill without /F)
//   orlenda-send-message endsession PATH    sends WM_QUERYENDSESSION, then WM_ENDSESSION,
//                                           then prints "closed SIZE DATA" when PATH can be
//                                           opened (the recorder let it go), or "in use"
// Exits 1 when there is no overlay window.
#include <windows.h>

#include <cstdio>
#include <cwchar>

static int ReportFile(const wchar_t* path) {
  const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("in use %lu\n", GetLastError());
    return 0;
  }
  unsigned char header[44] = {};
  DWORD read = 0;
  ReadFile(file, header, sizeof header, &read, nullptr);
  LARGE_INTEGER size = {};
  GetFileSizeEx(file, &size);
  CloseHandle(file);
  const unsigned long data = header[40] | header[41] << 8 | header[42] << 16 |
                             static_cast<unsigned long>(header[43]) << 24;
  std::printf("closed %lld %lu\n", static_cast<long long>(size.QuadPart), data);
  return 0;
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    return 2;
  }
  // Whatever its title: a parent's --title, or none for the hidden window of --no-overlay.
  const HWND overlay = FindWindowW(L"OrlendaRecordingOverlay", nullptr);
  if (overlay == nullptr) {
    std::printf("no overlay\n");
    return 1;
  }
  if (std::wcscmp(argv[1], L"close") == 0) {
    return PostMessageW(overlay, WM_CLOSE, 0, 0) ? 0 : 1;
  }
  if (std::wcscmp(argv[1], L"endsession") == 0 && argc == 3) {
    SendMessageW(overlay, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    SendMessageW(overlay, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    return ReportFile(argv[2]);
  }
  return 2;
}
