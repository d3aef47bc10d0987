#include "capture/live_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "tests/little_endian.h"
#include "tests/memory_file.h"

namespace {

// An encoder writing through the live header layer into memory.
struct Take {
  MemoryFile memory;
  LiveHeaderFiles files;
  ma_encoder encoder;
  std::vector<int16_t> written;  // every sample handed to the encoder, in order

  Take() {
    InitLiveHeaderFiles(files, &memory);
    const ma_encoder_config config = MakeEncoderConfig();
    EXPECT_EQ(ma_encoder_init_vfs(&files, "take.wav", &config, &encoder), MA_SUCCESS);
  }
  void WriteBlock(uint32_t frames) {
    std::vector<int16_t> block(frames);
    for (uint32_t i = 0; i < frames; ++i) {
      block[i] = static_cast<int16_t>(written.size() * 7 + 1);
      written.push_back(block[i]);
    }
    ma_encoder_write_pcm_frames(&encoder, block.data(), frames, nullptr);
  }
  // Raises a test failure unless the bytes in memory are a valid WAV as they stand: sizes
  // that agree with each other and with the file, whole samples, and the samples in order.
  // Returns the data size.
  uint32_t CheckValid() const {
    const std::vector<unsigned char>& b = memory.bytes;
    EXPECT_GE(b.size(), 44u);
    const uint32_t data = ReadU32(b, 40);
    EXPECT_EQ(ReadU32(b, 4), data + 36);
    EXPECT_EQ(data % 2, 0u);
    EXPECT_LE(data + 44u, b.size()) << "the header claims samples that are not on disk";
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    for (size_t i = 0; i < (b.size() - 44) / 2; ++i) {
      const int16_t sample = static_cast<int16_t>(b[44 + 2 * i] | b[45 + 2 * i] << 8);
      if (sample != written[i]) {
        ADD_FAILURE() << "sample " << i << " is " << sample << ", not " << written[i];
        break;
      }
    }
    return data;
  }
};

TEST(LiveHeader, AnEmptyTakeIsAValidWavFromTheOpenOn) {
  Take take;
  EXPECT_EQ(take.memory.bytes.size(), 44u);
  EXPECT_EQ(take.CheckValid(), 0u);
  ma_encoder_uninit(&take.encoder);
  EXPECT_EQ(take.CheckValid(), 0u);
}

TEST(LiveHeader, TheSizesFollowTheSamplesWithinAQuarterSecond) {
  Take take;
  const uint32_t blockSizes[] = {400, 160, 1, 399, 4000, 7, 480, 160, 12000};
  for (int round = 0; round < 20; ++round) {
    for (uint32_t frames : blockSizes) {
      take.WriteBlock(frames);
      const uint32_t onDisk = static_cast<uint32_t>(take.memory.bytes.size() - 44);
      const uint32_t data = take.CheckValid();
      // The quarter second of 16-bit mono at 16 kHz that a killed recorder may lose.
      ASSERT_LT(onDisk - data, 8000u) << "round " << round << ", " << frames;
      // The library's position is kept: it is at the end again.
      ASSERT_EQ(take.memory.cursor, take.memory.bytes.size());
    }
  }
  ma_encoder_uninit(&take.encoder);
  // The library's final sizes: exact, and nothing written over the samples.
  EXPECT_EQ(take.CheckValid(), take.written.size() * 2);
  EXPECT_EQ(take.memory.bytes.size(), 44 + take.written.size() * 2);
  EXPECT_FALSE(take.files.writeFailed.load());
}

TEST(LiveHeader, UpdatesAreRareAndTouchOnlyTheTwoSizes) {
  Take take;
  take.memory.log.clear();
  for (int i = 0; i < 100; ++i) {
    take.WriteBlock(400);  // 80000 bytes: ten updates' worth
  }
  int sizeWrites = 0;
  for (const std::string& entry : take.memory.log) {
    if (entry == "write 4 at 4" || entry == "write 4 at 40") {
      ++sizeWrites;
    } else if (entry.rfind("write", 0) == 0) {
      EXPECT_EQ(entry, "write 800 at " + entry.substr(13)) << "a write that is no block";
    }
  }
  EXPECT_EQ(sizeWrites, 20);
  ma_encoder_uninit(&take.encoder);
}

TEST(LiveHeader, AFullDiskLeavesAValidWavOfWhatFitted) {
  struct {
    const char* why;
    size_t capacity;
  } cases[] = {
      {"full in the middle of a block", 44 + 10000 + 300},
      {"full at a block's edge", 44 + 8000},
      {"an odd byte left", 44 + 4001},
      {"no room for any sample", 44},
  };
  for (const auto& c : cases) {
    Take take;
    take.memory.capacity = c.capacity;
    for (int i = 0; i < 50; ++i) {
      take.WriteBlock(400);
      take.CheckValid();
    }
    EXPECT_TRUE(take.files.writeFailed.load()) << c.why;
    ma_encoder_uninit(&take.encoder);
    const uint32_t fitted = static_cast<uint32_t>(c.capacity - 44);
    EXPECT_EQ(ReadU32(take.memory.bytes, 40), fitted) << c.why << ": D counts only what fitted";
    EXPECT_EQ(take.memory.bytes.size(), c.capacity) << c.why;
  }
}

TEST(LiveHeader, AHeaderThatDoesNotFitIsAFailedWrite) {
  // The library reports success for such an open; the layer must not.
  for (size_t capacity : {0, 1, 20, 43}) {
    MemoryFile memory;
    memory.capacity = capacity;
    LiveHeaderFiles files;
    InitLiveHeaderFiles(files, &memory);
    ma_encoder encoder;
    const ma_encoder_config config = MakeEncoderConfig();
    ASSERT_EQ(ma_encoder_init_vfs(&files, "full.wav", &config, &encoder), MA_SUCCESS);
    EXPECT_TRUE(files.writeFailed.load()) << capacity << " bytes of room";
    EXPECT_EQ(files.firstFailure, MA_NO_SPACE) << capacity << " bytes of room";
    ma_encoder_uninit(&encoder);
  }
}

TEST(LiveHeader, AFailedCloseIsAFailedWrite) {
  Take take;
  take.WriteBlock(400);
  EXPECT_FALSE(take.files.writeFailed.load());
  take.memory.callbacks.onClose = [](ma_vfs*, ma_vfs_file) { return MA_IO_ERROR; };
  ma_encoder_uninit(&take.encoder);
  EXPECT_TRUE(take.files.writeFailed.load()) << "a flush that did not reach the disk";
}

TEST(LiveHeader, SizesAreCappedAtTheFormatsLimit) {
  struct {
    uint64_t data;
    uint32_t riff, size;
  } cases[] = {
      {0, 36, 0},
      {1, 36, 0},  // half a sample is not yet a sample
      {8000, 8036, 8000},
      {0xFFFFFFFFull - 36, 0xFFFFFFFFu - 1, 0xFFFFFFFFu - 37},
      {0xFFFFFFFFull, 0xFFFFFFFFu, 0xFFFFFFFEu},
      {0x100000000ull, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {0x7FFFFFFFFFFull, 0xFFFFFFFFu, 0xFFFFFFFFu},
  };
  for (const auto& c : cases) {
    uint32_t riff = 0;
    uint32_t size = 0;
    ComputeLiveSizes(c.data, riff, size);
    EXPECT_EQ(riff, c.riff) << c.data;
    EXPECT_EQ(size, c.size) << c.data;
  }
}

}  // namespace
