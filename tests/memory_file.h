#pragma once

#include <miniaudio.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The in-memory file layer of the tests: one file at a time.
inline ma_result MemoryOpen(ma_vfs* vfs, const char*, ma_uint32, ma_vfs_file* file);
inline ma_result MemoryClose(ma_vfs*, ma_vfs_file);
inline ma_result MemoryWrite(ma_vfs* vfs, ma_vfs_file, const void* data, size_t size,
                             size_t* written);
inline ma_result MemorySeek(ma_vfs* vfs, ma_vfs_file, ma_int64 offset, ma_seek_origin origin);
inline ma_result MemoryTell(ma_vfs* vfs, ma_vfs_file, ma_int64* cursor);

// A file layer that keeps the file in memory and logs every write and seek, and can be
// made to run out of space. Each file is kept in `closed` as it is closed.
struct MemoryFile {
  ma_vfs_callbacks callbacks = {MemoryOpen,  nullptr,    MemoryClose, nullptr,
                                MemoryWrite, MemorySeek, MemoryTell,  nullptr};
  std::vector<unsigned char> bytes;
  std::vector<std::vector<unsigned char>> closed;
  size_t cursor = 0;
  size_t capacity = SIZE_MAX;
  std::vector<std::string> log;
};

inline MemoryFile& Memory(ma_vfs* vfs) {
  return *static_cast<MemoryFile*>(vfs);
}

inline ma_result MemoryOpen(ma_vfs* vfs, const char*, ma_uint32, ma_vfs_file* file) {
  Memory(vfs).bytes.clear();
  Memory(vfs).cursor = 0;
  *file = vfs;
  return MA_SUCCESS;
}
inline ma_result MemoryClose(ma_vfs* vfs, ma_vfs_file) {
  Memory(vfs).closed.push_back(Memory(vfs).bytes);
  return MA_SUCCESS;
}
inline ma_result MemoryWrite(ma_vfs* vfs, ma_vfs_file, const void* data, size_t size,
                             size_t* written) {
  MemoryFile& m = Memory(vfs);
  const size_t room = m.cursor < m.capacity ? m.capacity - m.cursor : 0;
  const size_t n = size < room ? size : room;
  if (n > 0) {  // a file with no room: the cursor may point anywhere
    if (m.bytes.size() < m.cursor + n) {
      m.bytes.resize(m.cursor + n);
    }
    std::memcpy(m.bytes.data() + m.cursor, data, n);
  }
  m.log.push_back("write " + std::to_string(n) + " at " + std::to_string(m.cursor));
  m.cursor += n;
  *written = n;
  return n == size ? MA_SUCCESS : MA_NO_SPACE;
}
inline ma_result MemorySeek(ma_vfs* vfs, ma_vfs_file, ma_int64 offset, ma_seek_origin origin) {
  MemoryFile& m = Memory(vfs);
  const ma_int64 base = origin == ma_seek_origin_current ? static_cast<ma_int64>(m.cursor)
                        : origin == ma_seek_origin_end   ? static_cast<ma_int64>(m.bytes.size())
                                                         : 0;
  m.cursor = static_cast<size_t>(base + offset);
  m.log.push_back("seek " + std::to_string(m.cursor));
  return MA_SUCCESS;
}
inline ma_result MemoryTell(ma_vfs* vfs, ma_vfs_file, ma_int64* cursor) {
  *cursor = static_cast<ma_int64>(Memory(vfs).cursor);
  return MA_SUCCESS;
}
