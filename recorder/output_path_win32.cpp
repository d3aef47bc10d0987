#include "recorder/output_path.h"

#include <windows.h>

#include <shellapi.h>

#include "recorder/long_path.h"
#include "text/path_text_win32.h"

// The index counts the same arguments as ArgumentsAsUtf8 gave the parser: the UTF-16 ones,
// or the narrow ones when the command line cannot be split.
bool FindOutputFile(int argc, char** argv, int index, OutputPath& path) {
  int wideCount = 0;
  LPWSTR* wideArgs = CommandLineToArgvW(GetCommandLineW(), &wideCount);
  if (wideArgs != nullptr) {
    path.wide = index > 0 && index < wideCount ? wideArgs[index] : L"";
    LocalFree(wideArgs);
  } else {
    path.wide = index > 0 && index < argc ? WideFromAnsi(argv[index]) : L"";
  }
  path.forParent = PathTextForParent(path.wide);
  return !path.wide.empty();
}

bool OutputPathFromText(const std::string& text, OutputPath& path) {
  path.wide = WideFromUtf8(text);
  path.forParent = PathTextForParent(path.wide);
  return !path.wide.empty();
}

// The extended-length form of a path too long for the classic calls, or an empty string
// when the path is short enough or cannot be made full.
static std::wstring LongForm(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) {
    return std::wstring();
  }
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
  if (length == 0 || length >= needed) {
    return std::wstring();
  }
  full.resize(length);
  const std::wstring extended = ExtendedLengthPath(full);
  return extended != full ? extended : std::wstring();
}

// The path as given first, so that every path that opened before opens, and fails, as it
// did; past MAX_PATH the extended-length form after that. A failure reports the first
// result: nothing was opened, so there is nothing to release.
ma_result OpenOutputFile(const OutputPath& path, LiveHeaderFiles& files, ma_vfs_file& file) {
  const ma_result result = ma_vfs_open_w(&files, path.wide.c_str(), MA_OPEN_MODE_WRITE, &file);
  const std::wstring longForm = result == MA_SUCCESS ? std::wstring() : LongForm(path.wide);
  if (longForm.empty() ||
      ma_vfs_open_w(&files, longForm.c_str(), MA_OPEN_MODE_WRITE, &file) != MA_SUCCESS) {
    return result;
  }
  return MA_SUCCESS;
}

static bool Gone(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

int RemoveOutputFile(const OutputPath& path) {
  if (DeleteFileW(path.wide.c_str())) {
    return 0;
  }
  DWORD error = GetLastError();
  const std::wstring longForm = LongForm(path.wide);
  if (!longForm.empty()) {
    if (DeleteFileW(longForm.c_str())) {
      return 0;
    }
    error = GetLastError();
  }
  return Gone(error) ? 0 : static_cast<int>(error);
}
