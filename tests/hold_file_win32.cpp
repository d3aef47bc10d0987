// Holds a file open without delete sharing, as an indexer, a virus scanner or a preview does:
//   orlenda-hold-file PATH MILLISECONDS
// Opens PATH for reading, sharing reads and writes but not deletion, as soon as it can: it
// tries without a pause while another program holds the file without sharing, so it takes its
// hold the moment the file is closed. Writes "WAITING" on standard output as it starts trying
// and "HELD" once it holds the file, keeps the handle for MILLISECONDS and exits 0. Writes
// "GONE" and exits 1 when the file was deleted before it could take its hold, and exits 1
// when it could not open the file within 20 s.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: orlenda-hold-file PATH MILLISECONDS\n", stderr);
    return 2;
  }
  const DWORD hold = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
  std::fputs("WAITING\n", stdout);
  std::fflush(stdout);
  HANDLE file = INVALID_HANDLE_VALUE;
  const ULONGLONG deadline = GetTickCount64() + 20000;
  while (file == INVALID_HANDLE_VALUE && GetTickCount64() < deadline) {
    file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
      std::fputs("GONE\n", stdout);
      return 1;
    }
  }
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot open the file: %lu\n", GetLastError());
    return 1;
  }
  std::fputs("HELD\n", stdout);
  std::fflush(stdout);
  Sleep(hold);
  CloseHandle(file);
  return 0;
}
