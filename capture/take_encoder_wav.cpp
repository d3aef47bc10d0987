#include "capture/take_encoder.h"

#include "capture/capture.h"

static TakeEncoder& Owner(ma_encoder* wav) {
  return *static_cast<TakeEncoder*>(wav->pUserData);
}

static ma_result OnWrite(ma_encoder* wav, const void* data, size_t size, size_t* written) {
  TakeEncoder& encoder = Owner(wav);
  return ma_vfs_write(encoder.files, encoder.file, data, size, written);
}

static ma_result OnSeek(ma_encoder* wav, ma_int64 offset, ma_seek_origin origin) {
  TakeEncoder& encoder = Owner(wav);
  return ma_vfs_seek(encoder.files, encoder.file, offset, origin);
}

ma_result StartWavStream(TakeEncoder& encoder) {
  const ma_encoder_config config = MakeEncoderConfig();
  return ma_encoder_init(OnWrite, OnSeek, &encoder, &config, &encoder.wav);
}

// A write that falls short is not retried: the samples after it still go to the file, at
// the place the header's sizes count them.
uint32_t WriteWavStream(TakeEncoder& encoder, const int16_t* samples, uint32_t frames) {
  ma_uint64 written = 0;
  ma_encoder_write_pcm_frames(&encoder.wav, samples, frames, &written);
  encoder.stored += written;
  return static_cast<uint32_t>(written);
}

void FinishWavStream(TakeEncoder& encoder) {
  ma_encoder_uninit(&encoder.wav);  // the final sizes; the file is this program's to close
}
