#include "recorder/recording_file.h"

#include "recorder/bounded_call.h"
#include "recorder/cancel_removal.h"
#include "recorder/take_writer.h"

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

static void RemoveCancelled(void* context) {
  RemoveCancelledRecording(*static_cast<const OutputPath*>(context));
}

bool RemoveUnansweredRecording(const OutputPath& path) {
  return CallWithin(RemoveCancelled, const_cast<OutputPath*>(&path),
                    kRemovalRetryTime + kFileCompletionWait);
}
