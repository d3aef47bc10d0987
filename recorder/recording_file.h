#pragma once

#include <miniaudio.h>

#include "capture/live_header.h"
#include "recorder/output_path.h"
#include "recorder/scoped_audio.h"

// Opens the encoder on the path through `files` (OpenOutputEncoder) and makes sure that its
// header reached the file in full: the library reports success for a header that did not fit
// (a full disk), which would leave a file that is no WAV. Such a file is closed and deleted,
// and the failed write's result is returned (MA_NO_SPACE, -18, on a full disk). Sets the
// holder's flag; returns the library's result.
ma_result OpenRecordingFile(const OutputPath& path, LiveHeaderFiles& files,
                            const ma_encoder_config& config, ScopedEncoder& encoder);

// Deletes a cancelled take whose disk did not answer (RemoveCancelledRecording, with its
// retries and its warning), waiting for it a bounded time. False when the deletion did not
// return either.
bool RemoveUnansweredRecording(const OutputPath& path);
