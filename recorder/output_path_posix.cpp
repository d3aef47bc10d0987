/*
 * POSIX forms of the output path: the parent's bytes are used as they stand, and the wide form
 * stays empty.
 */
#include "recorder/output_path.h"

#include <unistd.h>

#include <cerrno>

bool FindOutputFile(int argc, char** argv, int index, OutputPath& path) {
  // Index 0 marks no path.
  path.forParent = index > 0 && index < argc ? argv[index] : "";
  return !path.forParent.empty();
}

bool OutputPathFromText(const std::string& text, OutputPath& path) {
  path.forParent = text;
  return !path.forParent.empty();
}

ma_result OpenOutputFile(const OutputPath& path, LiveHeaderFiles& files, ma_vfs_file& file) {
  return ma_vfs_open(&files, path.forParent.c_str(), MA_OPEN_MODE_WRITE, &file);
}

int RemoveOutputFile(const OutputPath& path) {
  // A file already gone counts as removed: ENOENT gives 0.
  return unlink(path.forParent.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}
