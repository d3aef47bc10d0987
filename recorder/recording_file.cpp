#include "recorder/recording_file.h"

ma_result OpenRecordingFile(const OutputPath& path, LiveHeaderFiles& files,
                            const ma_encoder_config& config, ScopedEncoder& encoder) {
  ma_result result = OpenOutputEncoder(path, files, config, encoder.encoder);
  encoder.initialised = result == MA_SUCCESS;
  if (result == MA_SUCCESS && files.writeFailed.load()) {
    result = files.firstFailure;
    encoder.close();
    RemoveOutputFile(path);
  }
  return result;
}
