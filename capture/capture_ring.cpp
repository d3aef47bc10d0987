#include "capture/capture_ring.h"

#include <cstring>

void AllocateCaptureRing(CaptureRing& ring, uint64_t capacity) {
  ring.samples.reset(new int16_t[capacity > 0 ? capacity : 1]());
  ring.capacity = capacity > 0 ? capacity : 1;
  ring.written.store(0);
  ring.lastBlockStart.store(0);
  ring.readAt.store(0);
  ring.holding.store(true);
  ring.dropped.store(0);
  ring.dropRuns.store(0);
  ring.dropping = false;
}

// Copies `frames` samples to the frames from `first` on, wrapping at the end of the ring.
static void CopyIn(CaptureRing& ring, uint64_t first, const int16_t* samples, uint64_t frames) {
  const uint64_t at = first % ring.capacity;
  const uint64_t toEnd = ring.capacity - at < frames ? ring.capacity - at : frames;
  std::memcpy(ring.samples.get() + at, samples, toEnd * sizeof(int16_t));
  std::memcpy(ring.samples.get(), samples + toEnd, (frames - toEnd) * sizeof(int16_t));
}

void WriteCaptureRing(CaptureRing& ring, const int16_t* samples, uint32_t frames) {
  const uint64_t written = ring.written.load(std::memory_order_relaxed);
  uint64_t count = frames;
  bool dropping = false;
  if (ring.holding.load(std::memory_order_acquire)) {
    if (count > ring.capacity) {  // only the newest of a block larger than the ring
      samples += count - ring.capacity;
      count = ring.capacity;
    }
  } else {
    const uint64_t unread = written - ring.readAt.load(std::memory_order_acquire);
    const uint64_t room = unread < ring.capacity ? ring.capacity - unread : 0;
    if (count > room) {
      ring.dropped.fetch_add(count - room, std::memory_order_relaxed);
      count = room;
      dropping = true;
      if (!ring.dropping) {
        ring.dropRuns.fetch_add(1, std::memory_order_relaxed);
      }
    }
  }
  ring.dropping = dropping;
  if (count == 0) {
    return;
  }
  CopyIn(ring, written, samples, count);
  ring.lastBlockStart.store(written, std::memory_order_relaxed);
  ring.written.store(written + count, std::memory_order_release);
  // The reader wakes once for every kArrivalFrames, however the back-end cuts its blocks
  // (PulseAudio often delivers a period in two pieces, Wine in 10 ms blocks). Without a
  // waiter (armed, or a reader at work) this is an atomic read, no system call; a reader
  // just about to wait may miss it, and then wakes on its own time-out instead.
  if ((written + count) / kArrivalFrames != written / kArrivalFrames) {
    ring.arrival.notify_one();
  }
}

uint64_t BeginRingTake(CaptureRing& ring, uint64_t prerollFrames, uint64_t notBefore) {
  const uint64_t written = ring.written.load(std::memory_order_acquire);
  // Room for the blocks that arrive while the take starts: the pre-roll never takes the
  // whole ring.
  const uint64_t most = ring.capacity / 2;
  const uint64_t preroll = prerollFrames < most ? prerollFrames : most;
  uint64_t start = written > preroll ? written - preroll : 0;
  if (start < notBefore) {
    start = notBefore < written ? notBefore : written;
  }
  ring.readAt.store(start, std::memory_order_release);
  ring.holding.store(false);
  // A block that began before the change may still write over the oldest frames: its frames
  // lie a block past `written`, far behind the pre-roll's start in a ring of seconds.
  return start;
}

uint64_t ReadCaptureRing(CaptureRing& ring, uint64_t& at, int16_t* out, uint64_t most) {
  const uint64_t written = ring.written.load(std::memory_order_acquire);
  if (at >= written) {
    return 0;
  }
  const uint64_t count = written - at < most ? written - at : most;
  const uint64_t first = at % ring.capacity;
  const uint64_t toEnd = ring.capacity - first < count ? ring.capacity - first : count;
  std::memcpy(out, ring.samples.get() + first, toEnd * sizeof(int16_t));
  std::memcpy(out + toEnd, ring.samples.get(), (count - toEnd) * sizeof(int16_t));
  at += count;
  ring.readAt.store(at, std::memory_order_release);
  return count;
}

void EndRingTake(CaptureRing& ring) {
  ring.holding.store(true);
}
