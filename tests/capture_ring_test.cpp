/*
 * Tests the capture ring. Blocks are written in as callbacks would write them. BeginRingTake picks
 * the take's first frame from the pre-roll asked for and the previous take's end, and
 * ReadCaptureRing advances the reader's position. Each frame holds its index in the stream modulo
 * 30000, so a lost or doubled frame shows in the values read. During a take a full ring drops the
 * newest frames and counts them; after EndRingTake it overwrites its oldest frames again.
 */
#include "capture/capture_ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Frames numbered by their place in the stream, so that a lost or doubled frame shows.
void Write(CaptureRing& ring, uint64_t& next, uint32_t frames) {
  std::vector<int16_t> block(frames);
  for (uint32_t i = 0; i < frames; ++i) {
    // Modulo 30000 keeps each index within int16_t.
    block[i] = static_cast<int16_t>((next + i) % 30000);
  }
  next += frames;
  WriteCaptureRing(ring, block.data(), frames);
}

// Everything the take can read from `at` on, in chunks of `chunk` frames.
std::vector<int16_t> ReadAll(CaptureRing& ring, uint64_t& at, uint64_t chunk) {
  std::vector<int16_t> all;
  std::vector<int16_t> buffer(chunk);
  // Ends when the read returns 0, that is, when nothing is left from `at` on.
  while (uint64_t count = ReadCaptureRing(ring, at, buffer.data(), chunk)) {
    all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<long>(count));
  }
  return all;
}

struct SeamCase {
  const char* why;
  uint64_t capacity;
  uint32_t block;          // frames per callback
  uint64_t armedFrames;    // written while armed, before START
  uint64_t preroll;        // asked for
  uint64_t notBefore;      // the previous take's end
  uint64_t liveFrames;     // written during the take
  uint64_t chunk;          // the reader's chunk
  uint64_t expectedStart;  // the take's first frame
};

TEST(CaptureRing, TheTakeHasThePrerollAndTheLiveAudioWithoutALostOrDoubledFrame) {
  // Start frames: 800 - 200 = 600. 5000 - 300 = 4700. With only 120 written, a pre-roll of 200
  // starts at 0. From 800 a pre-roll of 500 would start at 300, but the previous take ended at
  // 700. A pre-roll of 900 is cut to half the ring, 500, so 3000 - 500 = 2500. 350 - 30 = 320.
  const SeamCase cases[] = {
      {"the pre-roll asked for", 1000, 40, 800, 200, 0, 900, 64, 600},
      {"the ring wraps under both", 1000, 37, 5000, 300, 0, 2500, 50, 4700},
      {"a short wait keeps all there is", 1000, 40, 120, 200, 0, 300, 64, 0},
      {"nothing the previous take kept", 1000, 40, 800, 500, 700, 300, 64, 700},
      {"the previous take ended at the latest frame", 1000, 40, 800, 500, 800, 300, 64, 800},
      {"no pre-roll at all", 1000, 40, 800, 0, 0, 300, 64, 800},
      {"a pre-roll longer than half the ring is cut", 1000, 40, 3000, 900, 0, 300, 64, 2500},
      {"one frame per chunk", 100, 7, 350, 30, 0, 200, 1, 320},
  };
  for (const SeamCase& c : cases) {
    CaptureRing ring;
    AllocateCaptureRing(ring, c.capacity);
    uint64_t next = 0;
    while (next < c.armedFrames) {
      // The last armed block is shortened, so exactly armedFrames are written.
      Write(ring, next, c.block < c.armedFrames - next ? c.block : uint32_t(c.armedFrames - next));
    }
    uint64_t at = BeginRingTake(ring, c.preroll, c.notBefore);
    EXPECT_EQ(at, c.expectedStart) << c.why;
    std::vector<int16_t> got;
    const uint64_t end = next + c.liveFrames;
    while (next < end) {
      Write(ring, next, c.block < end - next ? c.block : uint32_t(end - next));
      // Reading after every block keeps the unread part well inside the ring, so no frame is
      // dropped.
      const std::vector<int16_t> part = ReadAll(ring, at, c.chunk);
      got.insert(got.end(), part.begin(), part.end());
    }
    ASSERT_EQ(got.size(), end - c.expectedStart) << c.why;
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i], static_cast<int16_t>((c.expectedStart + i) % 30000))
          << c.why << " at " << i;
    }
    EXPECT_EQ(ring.dropped.load(), 0u) << c.why;
  }
}

TEST(CaptureRing, ATakeThatFallsBehindLosesTheNewestFramesNotTheOnesItWillRead) {
  CaptureRing ring;
  AllocateCaptureRing(ring, 100);
  uint64_t next = 0;
  uint64_t at = BeginRingTake(ring, 0, 0);
  Write(ring, next, 60);
  // The 100 frames read are 0 to 99; the 20 lost are 100 to 119, the newest.
  Write(ring, next, 60);  // only 40 fit behind the unread 60
  EXPECT_EQ(ring.dropped.load(), 20u);
  const std::vector<int16_t> got = ReadAll(ring, at, 16);
  ASSERT_EQ(got.size(), 100u);
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i], static_cast<int16_t>(i)) << "the unread frames stay as they were, at " << i;
  }
}

TEST(CaptureRing, EachStretchOfDroppedBlocksIsOneGap) {
  CaptureRing ring;
  AllocateCaptureRing(ring, 100);
  uint64_t next = 0;
  uint64_t at = BeginRingTake(ring, 0, 0);
  Write(ring, next, 90);
  Write(ring, next, 20);  // 10 fit
  Write(ring, next, 20);  // none: the same stretch
  EXPECT_EQ(ring.dropRuns.load(), 1u);
  ReadAll(ring, at, 16);
  Write(ring, next, 20);  // room again
  // A block that fits ends the stretch, so the next drop begins a new one. Here the 90 frames find
  // room for 80 behind the 20 unread, and 10 are dropped.
  EXPECT_EQ(ring.dropRuns.load(), 1u);
  Write(ring, next, 90);  // 80 fit: a second stretch
  EXPECT_EQ(ring.dropRuns.load(), 2u);
  EXPECT_EQ(ring.dropped.load(), 10u + 20u + 10u);
}

TEST(CaptureRing, AfterTheTakeTheRingKeepsTheLatestFramesAgain) {
  CaptureRing ring;
  AllocateCaptureRing(ring, 100);
  uint64_t next = 0;
  uint64_t at = BeginRingTake(ring, 0, 0);
  Write(ring, next, 30);
  ReadAll(ring, at, 16);
  EndRingTake(ring);
  for (int i = 0; i < 10; ++i) {
    Write(ring, next, 25);  // far more than the ring holds, while nobody reads
  }
  EXPECT_EQ(ring.dropped.load(), 0u) << "armed, the oldest frames give way";
  // next is 30 + 10 × 25 = 280, so a pre-roll of 40 starts at 240; the previous end at 30 lies far
  // behind and does not limit it.
  at = BeginRingTake(ring, 40, at);
  EXPECT_EQ(at, next - 40);
  const std::vector<int16_t> got = ReadAll(ring, at, 16);
  ASSERT_EQ(got.size(), 40u);
  EXPECT_EQ(got.front(), static_cast<int16_t>(next - 40));
  EXPECT_EQ(got.back(), static_cast<int16_t>(next - 1));
}

}  // namespace
