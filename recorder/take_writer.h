#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "capture/capture_bridge.h"
#include "recorder/audio_stream.h"
#include "recorder/scoped_audio.h"

// The take's file is fed from the ring on a thread of its own: a disk that does not answer
// (a network share that hangs, a USB drive that stalls) holds up only that thread, never the
// ticks, the overlay, the commands or the final line.
struct TakeWriter;

// How long the end of a take waits for the last writes, the final sizes, the flush to the
// device and the close. Far more than a disk that answers takes; past it the disk counts as
// one that does not answer.
constexpr std::chrono::milliseconds kFileCompletionWait(2000);

// Starts feeding the bridge's take (FeedTakeFromRing) from the ring's frame `at`, every few
// milliseconds, into `encoder`; after each feed, a line's worth of `stream` (if any) goes to
// the parent. When no thread can be had, the file is fed by the caller's
// ticks instead (FeedTakeHereIfNeeded), unbounded rather than not at all.
std::shared_ptr<TakeWriter> StartTakeWriter(CaptureBridge& bridge, uint64_t at,
                                            ScopedEncoder& encoder, AudioStream* stream = nullptr);

// Feeds the file on the calling thread when the writer has no thread of its own.
void FeedTakeHereIfNeeded(TakeWriter& writer);

// Waits, for at most `wait`, until the writer has finished a feed that began after the call:
// a change the caller made to the bridge before it (a pause) is then in the file.
void WaitForNextFeed(TakeWriter& writer, std::chrono::milliseconds wait);

// The ring's frame up to which the writer has taken audio: what came before it is in the
// file (or was left out by a pause or the limit).
uint64_t TakeWriterPosition(const TakeWriter& writer);

// Feeds what the ring still holds, then completes the file (ScopedEncoder::close), within
// `wait`. True when the file is complete and closed; `at` is then the ring's frame where the
// take ended. False when its disk did not answer: the thread is left with the encoder and
// the file for good, so that nothing of the take may be released and the process must end
// once its last line is out.
bool FinishTakeWriter(TakeWriter& writer, std::chrono::milliseconds wait, uint64_t& at);
