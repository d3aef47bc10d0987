#include "capture/system_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "capture/system_result.h"

static int Descriptor(ma_vfs_file file) {
  return static_cast<int>(reinterpret_cast<intptr_t>(file));
}

// Puts a new file's name in its folder on the device, so that a power cut while recording
// cannot lose the whole file. Best effort: some file systems cannot sync a folder.
static void SyncFolderOf(const char* path) {
  const std::string name(path);
  const size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

static ma_result OpenSystemFile(ma_vfs*, const char* path, ma_uint32 openMode, ma_vfs_file* file) {
  if (path == nullptr || file == nullptr || (openMode & MA_OPEN_MODE_WRITE) == 0) {
    return MA_INVALID_ARGS;
  }
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    return ResultFromErrno(errno);
  }
  SyncFolderOf(path);
  *file = reinterpret_cast<ma_vfs_file>(static_cast<intptr_t>(fd));
  return MA_SUCCESS;
}

// The samples and the final sizes go to the device before the file counts as complete: a
// close alone leaves them in the system's cache, where a power cut loses them. A failure of
// either is reported; EINTR from close is no failure on Linux (the descriptor is gone).
static ma_result CloseSystemFile(ma_vfs*, ma_vfs_file file) {
  const int fd = Descriptor(file);
  int error = 0;
  while (fdatasync(fd) != 0) {
    if (errno != EINTR) {
      error = errno;
      break;
    }
  }
  if (close(fd) != 0 && errno != EINTR && error == 0) {
    error = errno;
  }
  return error == 0 ? MA_SUCCESS : ResultFromErrno(error);
}

static ma_result ReadSystemFile(ma_vfs*, ma_vfs_file, void*, size_t, size_t* bytesRead) {
  if (bytesRead != nullptr) {
    *bytesRead = 0;
  }
  return MA_NOT_IMPLEMENTED;  // the file is opened for writing only
}

// Writes the whole block unless the system refuses part of it (a full disk): the count
// written is then what the file really holds, and the rest is not retried.
static ma_result WriteSystemFile(ma_vfs*, ma_vfs_file file, const void* data, size_t size,
                                 size_t* bytesWritten) {
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  ma_result result = MA_SUCCESS;
  while (done < size) {
    const ssize_t n = write(Descriptor(file), bytes + done, size - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      result = n < 0 ? ResultFromErrno(errno) : MA_IO_ERROR;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (bytesWritten != nullptr) {
    *bytesWritten = done;
  }
  return result;
}

static ma_result SeekSystemFile(ma_vfs*, ma_vfs_file file, ma_int64 offset, ma_seek_origin origin) {
  const int whence = origin == ma_seek_origin_current
                         ? SEEK_CUR
                         : (origin == ma_seek_origin_end ? SEEK_END : SEEK_SET);
  return lseek(Descriptor(file), static_cast<off_t>(offset), whence) < 0 ? ResultFromErrno(errno)
                                                                         : MA_SUCCESS;
}

static ma_result TellSystemFile(ma_vfs*, ma_vfs_file file, ma_int64* cursor) {
  const off_t at = lseek(Descriptor(file), 0, SEEK_CUR);
  if (at < 0) {
    return ResultFromErrno(errno);
  }
  *cursor = at;
  return MA_SUCCESS;
}

static ma_result InfoSystemFile(ma_vfs*, ma_vfs_file file, ma_file_info* info) {
  struct stat status;
  if (fstat(Descriptor(file), &status) != 0) {
    return ResultFromErrno(errno);
  }
  info->sizeInBytes = static_cast<ma_uint64>(status.st_size);
  return MA_SUCCESS;
}

ma_vfs* SystemFiles() {
  static ma_vfs_callbacks callbacks = {OpenSystemFile, nullptr,         CloseSystemFile,
                                       ReadSystemFile, WriteSystemFile, SeekSystemFile,
                                       TellSystemFile, InfoSystemFile};
  return &callbacks;
}
