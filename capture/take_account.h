#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "capture/speech_detector.h"
#include "capture/take_format.h"

// What the file of a take holds, gathered block by block on the capture thread as each block
// is written: its length, peak, clipping, whether it is digital silence and where the speech
// is. Bounded work per sample, no allocation.

constexpr uint64_t kLeadingSilenceFrames = kTakeRate * 3 / 2;  // the take's first 1.5 s
constexpr uint64_t kSilenceRunFrames = kTakeRate * 3;          // 3 s anywhere

struct TakeAccount {
  uint64_t offered;       // samples handed to the file, which a failed write may not have kept
  uint64_t frames;        // samples in the file
  int32_t peakMagnitude;  // 0..32767; -32768 counts as 32767
  uint64_t clipped;       // samples at full scale (32767, -32767 or -32768)
  bool anySound;          // a sample other than zero
  uint64_t zeroRun;       // exact zeros at the end so far
  bool silenceNoticed;    // the take began with 1.5 s of zeros, or held 3 s of them in a row
  SpeechDetector speech;
};

void ResetTakeAccount(TakeAccount& take);

// Counts the next `offered` samples handed to the file, of which the first `written` reached
// it; only those are looked at.
void FeedTakeAccount(TakeAccount& take, const int16_t* samples, uint32_t offered, uint32_t written);

// The file is complete and `stored` of its frames decode (TakeEncoder::stored): a stream
// cut short by a full disk holds fewer than were handed to it, and the take counts those.
void KeepStoredFrames(TakeAccount& take, uint64_t stored);

// How many of `count` new frames may still go into a file limited to `maxFrames` (0: none).
uint32_t FramesWithinLimit(uint64_t framesInFile, uint64_t maxFrames, uint32_t count);

// What the main thread reads while the take runs, published after every block.
struct TakeProgress {
  std::atomic<uint64_t> offered;
  std::atomic<uint64_t> frames;
  std::atomic<int64_t> lastSpeechEnd;   // -1 before any speech
  std::atomic<uint64_t> speechSettled;  // SpeechSettledEnd of the detector
  std::atomic<bool> silenceNoticed;
  // The detector's events, published in order: a start as 2 * at, an end as 2 * at + 1, in
  // a ring indexed by the event's number; the count is stored after its slots.
  std::atomic<int64_t> speechEvents[kSpeechEventSlots];
  std::atomic<uint64_t> speechEventCount;
};

// The events from number `from` on that the main thread has not read yet, up to `count`
// of them into `events`; returns how many. Events so old that their slots were reused are
// passed over (`from` moves past them).
size_t ReadSpeechEvents(const TakeProgress& progress, uint64_t& from, SpeechEvent* events,
                        size_t count);

void ResetTakeProgress(TakeProgress& progress);
void PublishTakeProgress(const TakeAccount& take, TakeProgress& progress);

// What the main thread's limits look at, read so that the speech end is never older than
// the samples it is compared with.
struct TakeProgressView {
  uint64_t offered;
  int64_t lastSpeechEnd;
  uint64_t speechSettled;
};

TakeProgressView ReadTakeProgress(const TakeProgress& progress);

// The account of a take as its TAKE line gives it, from what the file holds and what the
// main thread knows.
struct TakeFigures {
  uint64_t frames;
  int32_t peakLevel;  // thousandths of full scale, as the level lines
  uint64_t clipped;
  bool silent;
  uint32_t gaps;
  int64_t speechStart, speechEnd;  // samples; -1 for no speech
  double pausedSeconds;
  int64_t prerollFrames;  // a session's pre-roll at the head of the file; -1 for no field
  int64_t streamDropped;  // --stream: the AUDIO frames the parent missed; -1 for no field
};

TakeFigures FiguresOfTake(const TakeAccount& take, uint32_t gaps, double pausedSeconds);
