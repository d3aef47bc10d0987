#include "capture/live_header.h"

static LiveHeaderFiles& Layer(ma_vfs* vfs) {
  return *static_cast<LiveHeaderFiles*>(vfs);
}

void ComputeLiveSizes(uint64_t dataBytes, uint32_t& riffSize, uint32_t& dataSize) {
  const uint64_t limit = 0xFFFFFFFFu;
  const uint64_t whole = dataBytes & ~static_cast<uint64_t>(1);
  dataSize = static_cast<uint32_t>(whole < limit ? whole : limit);
  const uint64_t riff = whole + (kWavHeaderBytes - 8);
  riffSize = static_cast<uint32_t>(riff < limit ? riff : limit);
}

// Records a failed write or close; the first one's result is kept.
static void NoteFailure(LiveHeaderFiles& files, ma_result result) {
  if (!files.writeFailed.exchange(true)) {
    files.firstFailure = result != MA_SUCCESS ? result : MA_IO_ERROR;
  }
}

static bool WriteU32At(LiveHeaderFiles& files, ma_vfs_file file, uint64_t offset, uint32_t value) {
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
      static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  size_t written = 0;
  if (ma_vfs_seek(files.inner, file, static_cast<ma_int64>(offset), ma_seek_origin_start) !=
      MA_SUCCESS) {
    return false;
  }
  const ma_result result = ma_vfs_write(files.inner, file, bytes, sizeof bytes, &written);
  if (result != MA_SUCCESS || written != sizeof bytes) {
    NoteFailure(files, result);
    return false;
  }
  return true;
}

// Writes the sizes for what is on disk now, then puts the position back for the library.
static void RefreshSizes(LiveHeaderFiles& files, ma_vfs_file file) {
  uint32_t riffSize = 0;
  uint32_t dataSize = 0;
  ComputeLiveSizes(files.end - kWavHeaderBytes, riffSize, dataSize);
  WriteU32At(files, file, kRiffSizeOffset, riffSize);
  WriteU32At(files, file, kDataSizeOffset, dataSize);
  ma_vfs_seek(files.inner, file, static_cast<ma_int64>(files.cursor), ma_seek_origin_start);
  files.sizedEnd = files.end;
}

static void Reset(LiveHeaderFiles& files) {
  files.cursor = 0;
  files.end = 0;
  files.sizedEnd = 0;
  files.writeFailed.store(false);
  files.firstFailure = MA_SUCCESS;
}

static ma_result OnOpen(ma_vfs* vfs, const char* path, ma_uint32 openMode, ma_vfs_file* file) {
  Reset(Layer(vfs));
  return ma_vfs_open(Layer(vfs).inner, path, openMode, file);
}

static ma_result OnOpenW(ma_vfs* vfs, const wchar_t* path, ma_uint32 openMode, ma_vfs_file* file) {
  Reset(Layer(vfs));
  return ma_vfs_open_w(Layer(vfs).inner, path, openMode, file);
}

// The library ignores the close's result, which is where the system layer reports a flush
// that did not reach the device.
static ma_result OnClose(ma_vfs* vfs, ma_vfs_file file) {
  const ma_result result = ma_vfs_close(Layer(vfs).inner, file);
  if (result != MA_SUCCESS) {
    NoteFailure(Layer(vfs), result);
  }
  return result;
}

static ma_result OnRead(ma_vfs* vfs, ma_vfs_file file, void* data, size_t size, size_t* read) {
  return ma_vfs_read(Layer(vfs).inner, file, data, size, read);
}

static ma_result OnWrite(ma_vfs* vfs, ma_vfs_file file, const void* data, size_t size,
                         size_t* bytesWritten) {
  LiveHeaderFiles& files = Layer(vfs);
  size_t written = 0;
  const ma_result result = ma_vfs_write(files.inner, file, data, size, &written);
  // Any write that falls short counts, the header's included: the library ignores a short
  // header, which would leave a file that is no WAV.
  if (result != MA_SUCCESS || written < size) {
    NoteFailure(files, result);
  }
  // Only samples are appended; the library's rewrite of the sizes at the end is no append.
  const bool appending = files.cursor == files.end;
  files.cursor += written;
  if (files.cursor > files.end) {
    files.end = files.cursor;
  }
  if (files.wavSizes && appending && files.end >= kWavHeaderBytes) {
    // The first time as soon as the header is complete: the library's placeholder sizes
    // are not those of an empty file.
    if (files.sizedEnd < kWavHeaderBytes || files.end - files.sizedEnd >= kHeaderRefreshBytes) {
      RefreshSizes(files, file);
    }
  }
  if (bytesWritten != nullptr) {
    *bytesWritten = written;
  }
  return result;
}

static ma_result OnSeek(ma_vfs* vfs, ma_vfs_file file, ma_int64 offset, ma_seek_origin origin) {
  LiveHeaderFiles& files = Layer(vfs);
  const ma_result result = ma_vfs_seek(files.inner, file, offset, origin);
  if (result == MA_SUCCESS) {
    const int64_t base = origin == ma_seek_origin_current
                             ? static_cast<int64_t>(files.cursor)
                             : (origin == ma_seek_origin_end ? static_cast<int64_t>(files.end) : 0);
    files.cursor = static_cast<uint64_t>(base + offset);
  }
  return result;
}

static ma_result OnTell(ma_vfs* vfs, ma_vfs_file file, ma_int64* cursor) {
  return ma_vfs_tell(Layer(vfs).inner, file, cursor);
}

static ma_result OnInfo(ma_vfs* vfs, ma_vfs_file file, ma_file_info* info) {
  return ma_vfs_info(Layer(vfs).inner, file, info);
}

void InitLiveHeaderFiles(LiveHeaderFiles& files, ma_vfs* inner) {
  files.callbacks.onOpen = OnOpen;
  files.callbacks.onOpenW = OnOpenW;
  files.callbacks.onClose = OnClose;
  files.callbacks.onRead = OnRead;
  files.callbacks.onWrite = OnWrite;
  files.callbacks.onSeek = OnSeek;
  files.callbacks.onTell = OnTell;
  files.callbacks.onInfo = OnInfo;
  files.inner = inner;
  files.wavSizes = true;
  Reset(files);
}
