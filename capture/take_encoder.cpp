/*
 * Routes the take's encoder to its WAV, FLAC or Opus half by the format set at start, then closes
 * the file through the file layer at the finish. WriteStreamBytes is the shared path by which the
 * FLAC and Opus halves reach the file.
 */
#include "capture/take_encoder.h"

ma_result StartTakeEncoder(TakeEncoder& encoder, const TakeFormatChoice& choice, ma_vfs* files,
                           ma_vfs_file file) {
  encoder.format = choice.format;
  encoder.files = files;
  encoder.file = file;
  encoder.failed = false;
  encoder.stored = 0;
  encoder.flac = nullptr;
  encoder.opus = nullptr;
  // WAV, and any format value not listed, falls through to the WAV stream.
  switch (choice.format) {
    case TakeFormat::Flac:
      return StartFlacStream(encoder);
    case TakeFormat::Opus:
      return StartOpusStream(encoder, choice.opusKbps);
    case TakeFormat::Wav:
      break;
  }
  return StartWavStream(encoder);
}

uint32_t WriteTakeEncoder(TakeEncoder& encoder, const int16_t* samples, uint32_t frames) {
  switch (encoder.format) {
    case TakeFormat::Flac:
      return WriteFlacStream(encoder, samples, frames);
    case TakeFormat::Opus:
      return WriteOpusStream(encoder, samples, frames);
    case TakeFormat::Wav:
      break;
  }
  return WriteWavStream(encoder, samples, frames);
}

void FinishTakeEncoder(TakeEncoder& encoder) {
  switch (encoder.format) {
    case TakeFormat::Flac:
      FinishFlacStream(encoder);
      break;
    case TakeFormat::Opus:
      FinishOpusStream(encoder);
      break;
    case TakeFormat::Wav:
      FinishWavStream(encoder);
      break;
  }
  if (encoder.file != nullptr) {
    ma_vfs_close(encoder.files, encoder.file);  // the layer records a flush that failed
    // Cleared so that a second finish does not close the file again.
    encoder.file = nullptr;
  }
}

bool WriteStreamBytes(TakeEncoder& encoder, const void* bytes, size_t size) {
  if (encoder.failed) {
    return false;
  }
  size_t written = 0;
  const ma_result result = ma_vfs_write(encoder.files, encoder.file, bytes, size, &written);
  // A stream with bytes missing in its middle would not decode past them: it ends here.
  encoder.failed = result != MA_SUCCESS || written != size;
  return !encoder.failed;
}
