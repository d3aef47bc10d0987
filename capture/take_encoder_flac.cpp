#include <FLAC/stream_encoder.h>

#include "capture/take_encoder.h"

static FLAC__StreamEncoderWriteStatus OnWrite(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                              size_t bytes, uint32_t samples, uint32_t,
                                              void* context) {
  // The library hands over each frame whole as soon as it is encoded (metadata as 0 samples).
  TakeEncoder& encoder = *static_cast<TakeEncoder*>(context);
  if (!WriteStreamBytes(encoder, buffer, bytes)) {
    return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
  }
  encoder.stored += samples;
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

// The seek and the tell let the library write the final STREAMINFO (total samples, MD5) at
// the end. Until then it holds 0 samples, "unknown", so a file that was killed still reads.
static FLAC__StreamEncoderSeekStatus OnSeek(const FLAC__StreamEncoder*, FLAC__uint64 offset,
                                            void* context) {
  TakeEncoder& encoder = *static_cast<TakeEncoder*>(context);
  return ma_vfs_seek(encoder.files, encoder.file, static_cast<ma_int64>(offset),
                     ma_seek_origin_start) == MA_SUCCESS
             ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
             : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
}

static FLAC__StreamEncoderTellStatus OnTell(const FLAC__StreamEncoder*, FLAC__uint64* offset,
                                            void* context) {
  TakeEncoder& encoder = *static_cast<TakeEncoder*>(context);
  ma_int64 at = 0;
  if (ma_vfs_tell(encoder.files, encoder.file, &at) != MA_SUCCESS) {
    return FLAC__STREAM_ENCODER_TELL_STATUS_ERROR;
  }
  *offset = static_cast<FLAC__uint64>(at);
  return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

static FLAC__StreamEncoder* Flac(const TakeEncoder& encoder) {
  return static_cast<FLAC__StreamEncoder*>(encoder.flac);
}

ma_result StartFlacStream(TakeEncoder& encoder) {
  FLAC__StreamEncoder* flac = FLAC__stream_encoder_new();
  if (flac == nullptr) {
    return MA_OUT_OF_MEMORY;
  }
  FLAC__stream_encoder_set_channels(flac, 1);
  FLAC__stream_encoder_set_bits_per_sample(flac, 16);
  FLAC__stream_encoder_set_sample_rate(flac, kTakeRate);
  FLAC__stream_encoder_set_compression_level(flac, 5);
  // The header goes out here: a disk with no room for it is found before READY.
  if (FLAC__stream_encoder_init_stream(flac, OnWrite, OnSeek, OnTell, nullptr, &encoder) !=
      FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
    FLAC__stream_encoder_delete(flac);
    return encoder.failed ? MA_IO_ERROR : MA_ERROR;
  }
  encoder.flac = flac;
  return MA_SUCCESS;
}

uint32_t WriteFlacStream(TakeEncoder& encoder, const int16_t* samples, uint32_t frames) {
  FLAC__int32 wide[1024];
  uint32_t done = 0;
  while (done < frames && !encoder.failed) {
    const uint32_t count = frames - done < 1024 ? frames - done : 1024;
    for (uint32_t i = 0; i < count; ++i) {
      wide[i] = samples[done + i];
    }
    if (!FLAC__stream_encoder_process_interleaved(Flac(encoder), wide, count)) {
      encoder.failed = true;
      break;
    }
    done += count;
  }
  return encoder.failed ? 0 : frames;
}

void FinishFlacStream(TakeEncoder& encoder) {
  if (encoder.flac == nullptr) {
    return;
  }
  // After a failed write the stream has ended where the disk did: its STREAMINFO keeps 0
  // samples, which every decoder reads as "unknown".
  FLAC__stream_encoder_finish(Flac(encoder));
  FLAC__stream_encoder_delete(Flac(encoder));
  encoder.flac = nullptr;
}
