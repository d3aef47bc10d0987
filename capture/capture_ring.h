#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

// The captured samples between the capture callback and the take's file: a fixed ring,
// allocated once at the start, with one writer (the callback) and one reader (the take
// writer thread, which feeds the file). While the recorder is armed the ring keeps only the latest
// samples, for the pre-roll; during a take it never overwrites a sample that the take has not read,
// so every sample of the take reaches the file once and in order. How many frames the ring takes in
// between two wake-ups of its reader: 25 ms, the native back-end's period.
constexpr uint64_t kArrivalFrames = 400;

struct CaptureRing {
  std::unique_ptr<int16_t[]> samples;
  uint64_t capacity;                     // frames; fixed at allocation
  std::atomic<uint64_t> written;         // frames ever written; the next one goes at written
  std::atomic<uint64_t> lastBlockStart;  // where the latest block began: its peak is the level
  std::atomic<uint64_t> readAt;          // the take's position: frames before it are done with
  std::atomic<bool> holding;             // armed: no take reads, the oldest frames give way
  std::atomic<uint64_t> dropped;         // frames a take lost because its reader fell behind
  std::atomic<uint64_t> dropRuns;        // runs of such frames: each one a gap in the file
  bool dropping;                         // the writer's own: its last block lost frames
  // Told of every block written, so that the take's reader wakes once a block, as the device
  // delivers, rather than on a clock of its own. The callback only notifies, never locks.
  std::mutex arrivalMutex;
  std::condition_variable arrival;
};

// Allocates `capacity` frames and empties the ring, which then holds (keeps the latest).
void AllocateCaptureRing(CaptureRing& ring, uint64_t capacity);

// The callback's side: copies the block in. While holding, the oldest frames give way;
// during a take, frames that find no room are dropped and counted.
void WriteCaptureRing(CaptureRing& ring, const int16_t* samples, uint32_t frames);

// The driver's side at the start of a take, before its writer thread runs: the take reads from the
// frame that lies `prerollFrames` before the latest one, but never before `notBefore` (the end of
// the previous take, whose file holds what came before), and the ring stops giving way. Returns the
// frame where the take begins.
uint64_t BeginRingTake(CaptureRing& ring, uint64_t prerollFrames, uint64_t notBefore);

// Copies up to `most` frames from `at` into `out`, advances `at` and the take's position,
// and returns the count; `lastBlockStart` tells where the newest block began.
uint64_t ReadCaptureRing(CaptureRing& ring, uint64_t& at, int16_t* out, uint64_t most);

// The take has read what it keeps: the ring holds the latest frames again.
void EndRingTake(CaptureRing& ring);
