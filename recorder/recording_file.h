#pragma once

#include <chrono>

#include <miniaudio.h>

#include "capture/capture_bridge.h"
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

// How long the file's completion (its final sizes, the flush to its device and the close) may
// take before its disk counts as one that does not answer.
constexpr std::chrono::milliseconds kFileCompletionWait(2000);

// Completes the file once the capture device is released: closes the encoder within
// kFileCompletionWait. True when the file is complete and closed (or was never open). False
// when its disk does not answer: a block's write still holds the encoder (the capture gate
// could not close), or the close did not return in time. The encoder is then left as it is
// for good, and the process must end at once after its last line.
bool CompleteRecordingFile(ScopedEncoder& encoder, const CaptureBridge& bridge);

// Deletes a cancelled take whose disk did not answer (RemoveCancelledRecording, with its
// retries and its warning), waiting for it a bounded time. False when the deletion did not
// return either.
bool RemoveUnansweredRecording(const OutputPath& path);
