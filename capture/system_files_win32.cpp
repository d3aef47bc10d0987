#include "capture/system_files.h"

ma_vfs* SystemFiles() {
  // The library's Windows layer already writes through WriteFile with no buffer in the
  // process and opens with no sharing.
  static ma_default_vfs files;
  static const bool ready = ma_default_vfs_init(&files, nullptr) == MA_SUCCESS;
  return ready ? &files : nullptr;
}
