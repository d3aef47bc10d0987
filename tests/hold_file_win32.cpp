// Holds a file open without delete sharing, as an indexer, a virus scanner or a preview does:
//   orlenda-hold-file PATH MILLISECONDS
// Opens PATH as soon as it can (for its attributes only, sharing reads and writes but not
// deletion, so that it can take its hold while the recorder still writes), writes "HELD" on
// standard output, keeps the handle for MILLISECONDS and exits 0; exits 1 when the file could
// not be opened within 10 s.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: orlenda-hold-file PATH MILLISECONDS\n", stderr);
    return 2;
  }
  const DWORD hold = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 10000 && file == INVALID_HANDLE_VALUE; ++attempt) {
    file = CreateFileW(argv[1], FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      Sleep(1);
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
