#pragma once

#include <miniaudio.h>

#include "capture/live_header.h"
#include "recorder/output_path.h"
#include "recorder/scoped_audio.h"

// Creates the file on the path through `files` (OpenOutputFile), starts the take's encoder in
// the chosen format on it and makes sure that its header reached the file in full: the WAV
// writer reports success for a header that did not fit (a full disk), which would leave a
// file that is no WAV. Such a file, or one whose encoder did not start, is closed and
// deleted, and the failed write's result is returned (MA_NO_SPACE, -18, on a full disk).
// Sets the holder's flag; returns the library's result.
ma_result OpenRecordingFile(const OutputPath& path, LiveHeaderFiles& files,
                            const TakeFormatChoice& choice, ScopedEncoder& encoder);

// Deletes a cancelled take whose disk did not answer (RemoveCancelledRecording, with its
// retries and its warning), waiting for it a bounded time. False when the deletion did not
// return either.
bool RemoveUnansweredRecording(const OutputPath& path);
