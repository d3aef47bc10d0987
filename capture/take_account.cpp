/*
 * Keeps the running account of a take on the capture thread and shares it with the main thread.
 * After a reset, each written block goes through FeedTakeAccount and then PublishTakeProgress,
 * which copies the figures and any new speech events into atomics. The main thread reads them with
 * ReadTakeProgress and ReadSpeechEvents. At the end, KeepStoredFrames trims the length to what
 * decodes, and FiguresOfTake turns the account into the take's figures.
 */
#include "capture/take_account.h"

void ResetTakeAccount(TakeAccount& take) {
  take.offered = 0;
  take.frames = 0;
  take.peakMagnitude = 0;
  take.clipped = 0;
  take.anySound = false;
  take.zeroRun = 0;
  take.silenceNoticed = false;
  ResetSpeechDetector(take.speech);
}

void FeedTakeAccount(TakeAccount& take, const int16_t* samples, uint32_t offered,
                     uint32_t written) {
  take.offered += offered;
  // Only samples the file kept are looked at, and never more than were offered.
  const uint32_t count = written < offered ? written : offered;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t sample = samples[i];
    // -32768 gives 32768, which is clamped so that it counts as full scale and as clipped.
    int32_t magnitude = sample < 0 ? -sample : sample;
    if (magnitude > 32767) {
      magnitude = 32767;
    }
    if (magnitude > take.peakMagnitude) {
      take.peakMagnitude = magnitude;
    }
    if (magnitude == 32767) {
      ++take.clipped;
    }
    if (sample != 0) {
      take.anySound = true;
      take.zeroRun = 0;
      continue;
    }
    ++take.zeroRun;
    // A run that began with the take counts from 1.5 s on, any other from 3 s on.
    const bool fromTheStart = take.zeroRun == take.frames + i + 1;
    if (take.zeroRun >= kSilenceRunFrames ||
        (fromTheStart && take.zeroRun >= kLeadingSilenceFrames)) {
      take.silenceNoticed = true;
    }
  }
  take.frames += count;
  FeedSpeechDetector(take.speech, samples, count);
}

void KeepStoredFrames(TakeAccount& take, uint64_t stored) {
  // Only shortens the take; a larger stored count leaves it as it is.
  if (stored < take.frames) {
    take.frames = stored;
  }
}

uint32_t FramesWithinLimit(uint64_t framesInFile, uint64_t maxFrames, uint32_t count) {
  if (maxFrames == 0) {
    return count;
  }
  if (framesInFile >= maxFrames) {
    return 0;
  }
  // With 990 frames in a file limited to 1000 and 64 offered, 10 may go in.
  const uint64_t room = maxFrames - framesInFile;
  return room < count ? static_cast<uint32_t>(room) : count;
}

void ResetTakeProgress(TakeProgress& progress) {
  progress.offered.store(0);
  progress.frames.store(0);
  progress.lastSpeechEnd.store(-1);
  progress.speechSettled.store(0);
  progress.silenceNoticed.store(false);
  progress.speechEventCount.store(0);
}

void PublishTakeProgress(const TakeAccount& take, TakeProgress& progress) {
  progress.lastSpeechEnd.store(take.speech.lastEnd, std::memory_order_relaxed);
  progress.silenceNoticed.store(take.silenceNoticed, std::memory_order_relaxed);
  const uint64_t published = progress.speechEventCount.load(std::memory_order_relaxed);
  const SpeechDetector& speech = take.speech;
  // Only events not yet published, and at most the last kSpeechEventSlots of them, since writing
  // more would overwrite slots within this same loop.
  const uint64_t first = speech.eventCount > published + kSpeechEventSlots
                             ? speech.eventCount - kSpeechEventSlots
                             : published;
  for (uint64_t n = first; n < speech.eventCount; ++n) {
    const SpeechEvent& event = speech.events[n % kSpeechEventSlots];
    // A start at sample 1000 is stored as 2000, an end there as 2001.
    progress.speechEvents[n % kSpeechEventSlots].store(event.at * 2 + (event.end ? 1 : 0),
                                                       std::memory_order_relaxed);
  }
  // Stored with release after the slots, so a reader that acquires this count sees the slots it
  // covers.
  progress.speechEventCount.store(speech.eventCount, std::memory_order_release);
  // After the speech end, with release: a reader that acquires one of these sees the speech
  // end of its block or a later one, never an older one, which would lengthen a pause.
  progress.frames.store(take.frames, std::memory_order_release);
  progress.speechSettled.store(SpeechSettledEnd(take.speech), std::memory_order_release);
  progress.offered.store(take.offered, std::memory_order_release);
}

size_t ReadSpeechEvents(const TakeProgress& progress, uint64_t& from, SpeechEvent* events,
                        size_t count) {
  const uint64_t published = progress.speechEventCount.load(std::memory_order_acquire);
  // Slots of events older than the last kSpeechEventSlots have been reused, so reading skips ahead
  // to the oldest one still held.
  if (published > from + kSpeechEventSlots) {
    from = published - kSpeechEventSlots;
  }
  size_t taken = 0;
  while (from < published && taken < count) {
    const int64_t value =
        progress.speechEvents[from % kSpeechEventSlots].load(std::memory_order_relaxed);
    events[taken++] = SpeechEvent{value / 2, value % 2 == 1};
    ++from;
  }
  return taken;
}

TakeProgressView ReadTakeProgress(const TakeProgress& progress) {
  TakeProgressView view;
  // Acquiring offered and speechSettled first means the relaxed load of lastSpeechEnd sees the
  // value stored before them or a later one.
  view.offered = progress.offered.load(std::memory_order_acquire);
  view.speechSettled = progress.speechSettled.load(std::memory_order_acquire);
  view.lastSpeechEnd = progress.lastSpeechEnd.load(std::memory_order_relaxed);  // after both
  return view;
}

TakeFigures FiguresOfTake(const TakeAccount& take, uint32_t gaps, double pausedSeconds) {
  TakeFigures figures;
  figures.frames = take.frames;
  // Thousandths of full scale, rounded down: a peak of 16384 gives 500, and 32767 gives 1000.
  figures.peakLevel = take.peakMagnitude * 1000 / 32767;
  figures.clipped = take.clipped;
  figures.silent = !take.anySound;
  figures.gaps = gaps;
  figures.speechStart = take.speech.firstStart;
  figures.speechEnd = take.speech.lastEnd;
  figures.pausedSeconds = pausedSeconds;
  // The account knows neither value, so both start as -1, meaning no field.
  figures.prerollFrames = -1;
  figures.streamDropped = -1;
  return figures;
}
