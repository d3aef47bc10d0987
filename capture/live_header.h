#pragma once

#include <atomic>
#include <cstdint>

#include <miniaudio.h>

// The WAV header's size, and where its two sizes sit.
constexpr uint64_t kWavHeaderBytes = 44;
constexpr uint64_t kRiffSizeOffset = 4;
constexpr uint64_t kDataSizeOffset = 40;

// How much newly appended audio brings the header's sizes up to date: a quarter of a second
// at 32000 bytes per second, so a header is never more than that behind the samples.
constexpr uint64_t kHeaderRefreshBytes = 8000;

// A file layer over another (`inner`) that keeps the WAV
// header's two sizes current while the encoder appends samples, so that a recorder that is
// killed mid-take leaves a valid WAV of everything but the last quarter second. It is used
// by one encoder at a time; the encoder's writes, and so the updates, come from one thread
// at a time (the take writer thread while recording). The encoder's own position is kept: each
// update seeks back to where the library left the file.
struct LiveHeaderFiles {
  ma_vfs_callbacks callbacks;  // first: the library calls back through this record's address
  ma_vfs* inner;
  bool wavSizes;                  // keep a WAV header's sizes current; false for other formats
  uint64_t cursor;                // where the library's next write goes
  uint64_t end;                   // the bytes in the file
  uint64_t sizedEnd;              // `end` when the header's sizes were last brought up to date
  std::atomic<bool> writeFailed;  // a write fell short, anywhere in the file, or the close failed
  // The result of the first write that fell short (MA_IO_ERROR for a short count without an
  // error). Written once, by the thread that writes; read by the one that opened the file
  // once the encoder's open has returned.
  ma_result firstFailure;
};

// Sets up the layer over `inner` for a WAV file; pass &files as the encoder's ma_vfs. For a
// file of another format, clear `wavSizes` before opening it: the layer then only records
// the failures.
void InitLiveHeaderFiles(LiveHeaderFiles& files, ma_vfs* inner);

// The header's sizes for `dataBytes` bytes of samples on disk, capped at the format's
// limit: whole samples only, so the file reads as valid whatever was cut off.
void ComputeLiveSizes(uint64_t dataBytes, uint32_t& riffSize, uint32_t& dataSize);
