#include "capture/system_files.h"

#include <windows.h>

// The library's Windows layer already writes through WriteFile with no buffer in the process
// and opens with no sharing; its handle is the file's HANDLE. Only the close is this
// program's: the file goes to the device first.
static ma_default_vfs gLibraryFiles;

static ma_vfs* Library() {
  return &gLibraryFiles;
}

static ma_result OnOpen(ma_vfs*, const char* path, ma_uint32 mode, ma_vfs_file* file) {
  return ma_vfs_open(Library(), path, mode, file);
}
static ma_result OnOpenW(ma_vfs*, const wchar_t* path, ma_uint32 mode, ma_vfs_file* file) {
  return ma_vfs_open_w(Library(), path, mode, file);
}
static ma_result OnRead(ma_vfs*, ma_vfs_file file, void* data, size_t size, size_t* read) {
  return ma_vfs_read(Library(), file, data, size, read);
}
static ma_result OnWrite(ma_vfs*, ma_vfs_file file, const void* data, size_t size,
                         size_t* written) {
  return ma_vfs_write(Library(), file, data, size, written);
}
static ma_result OnSeek(ma_vfs*, ma_vfs_file file, ma_int64 offset, ma_seek_origin origin) {
  return ma_vfs_seek(Library(), file, offset, origin);
}
static ma_result OnTell(ma_vfs*, ma_vfs_file file, ma_int64* cursor) {
  return ma_vfs_tell(Library(), file, cursor);
}
static ma_result OnInfo(ma_vfs*, ma_vfs_file file, ma_file_info* info) {
  return ma_vfs_info(Library(), file, info);
}

// The samples and the final sizes reach the device before the file counts as complete; a
// failed flush or close is reported.
static ma_result OnClose(ma_vfs*, ma_vfs_file file) {
  const BOOL flushed = FlushFileBuffers(static_cast<HANDLE>(file));
  const ma_result closed = ma_vfs_close(Library(), file);
  return flushed ? closed : MA_IO_ERROR;
}

ma_vfs* SystemFiles() {
  static ma_vfs_callbacks callbacks = {OnOpen,  OnOpenW, OnClose, OnRead,
                                       OnWrite, OnSeek,  OnTell,  OnInfo};
  static const bool ready = ma_default_vfs_init(&gLibraryFiles, nullptr) == MA_SUCCESS;
  return ready ? &callbacks : nullptr;
}
