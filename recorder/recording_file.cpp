/*
 * Opens a take's output file with its encoder started, undoing both on any failure, and deletes a
 * cancelled take within a bounded wait.
 */
#include "recorder/recording_file.h"

#include "recorder/bounded_call.h"
#include "recorder/cancel_removal.h"
#include "recorder/take_writer.h"

ma_result OpenRecordingFile(const OutputPath& path, LiveHeaderFiles& files,
                            const TakeFormatChoice& choice, ScopedEncoder& encoder) {
  files.wavSizes = choice.format == TakeFormat::Wav;
  ma_vfs_file file = nullptr;
  ma_result result = OpenOutputFile(path, files, file);
  if (result != MA_SUCCESS) {
    return result;
  }
  result = StartTakeEncoder(encoder.encoder, choice, &files, file);
  encoder.initialised = result == MA_SUCCESS;
  // The encoder can report success while its header write failed, so the file layer's failure flag
  // is checked too.
  if (result == MA_SUCCESS && !files.writeFailed.load()) {
    return MA_SUCCESS;
  }
  // A started encoder closes the file as it finishes; otherwise the raw file is closed here.
  if (encoder.initialised) {
    encoder.close();
  } else {
    ma_vfs_close(&files, file);
  }
  if (files.writeFailed.load()) {
    result = files.firstFailure;
  }
  RemoveOutputFile(path);
  return result;
}

static void RemoveCancelled(void* context) {
  RemoveCancelledRecording(*static_cast<const OutputPath*>(context));
}

bool RemoveUnansweredRecording(const OutputPath& path) {
  return CallWithin(RemoveCancelled, const_cast<OutputPath*>(&path),
                    kRemovalRetryTime + kFileCompletionWait);
}
