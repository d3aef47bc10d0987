#pragma once

#include <cstdint>

#include <miniaudio.h>

#include "capture/take_format.h"

// The encoder of a take's file, whatever its format. It writes through the program's file
// layers (`files`, a LiveHeaderFiles over the system files), so that a write that fails, the
// flush to the device and the checked close are the same for every format. Used by one
// thread at a time.
struct TakeEncoder {
  TakeFormat format;
  ma_vfs* files;
  ma_vfs_file file;  // open from a successful start to the finish
  bool failed;       // FLAC and Opus: a write fell short, so the stream ends there
  // Frames whose coded data the file took whole, which a decoder gets back: behind the
  // frames encoded by what the encoder still holds (a FLAC block, an Ogg page).
  uint64_t stored;
  ma_encoder wav;
  void* flac;  // the FLAC__StreamEncoder, an unnamed struct in libFLAC's header
  void* opus;  // the Ogg Opus stream's own state
};

// Starts the stream on `file`, opened for writing through `files`, and writes its header
// (for Opus, its header pages). On failure nothing is left to finish: the caller closes the
// file.
ma_result StartTakeEncoder(TakeEncoder& encoder, const TakeFormatChoice& choice, ma_vfs* files,
                           ma_vfs_file file);

// Encodes `frames` samples as they come; the stream's pages or frames go to the file as soon
// as they are complete. Returns the frames that the file took: all of them unless a write
// fell short (WAV: the whole samples written; FLAC and Opus: none once the stream has ended).
uint32_t WriteTakeEncoder(TakeEncoder& encoder, const int16_t* samples, uint32_t frames);

// Encodes what is still buffered, writes the final header fields (WAV's sizes, FLAC's
// STREAMINFO, Ogg's last page) and closes the file, which flushes it to its device first.
// The file layer records a failure of any of these.
void FinishTakeEncoder(TakeEncoder& encoder);

// The per-format halves of the above, one file each.
ma_result StartWavStream(TakeEncoder& encoder);
uint32_t WriteWavStream(TakeEncoder& encoder, const int16_t* samples, uint32_t frames);
void FinishWavStream(TakeEncoder& encoder);
ma_result StartFlacStream(TakeEncoder& encoder);
uint32_t WriteFlacStream(TakeEncoder& encoder, const int16_t* samples, uint32_t frames);
void FinishFlacStream(TakeEncoder& encoder);
ma_result StartOpusStream(TakeEncoder& encoder, uint32_t kbps);
uint32_t WriteOpusStream(TakeEncoder& encoder, const int16_t* samples, uint32_t frames);
void FinishOpusStream(TakeEncoder& encoder);

// Writes bytes of a FLAC or Opus stream to the file; false (and the stream failed) when the
// file took fewer.
bool WriteStreamBytes(TakeEncoder& encoder, const void* bytes, size_t size);
