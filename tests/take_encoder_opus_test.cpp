#include <opus/opus.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "capture/take_encoder.h"
#include "tests/memory_file.h"

namespace {

// One Ogg page as the file holds it.
struct Page {
  uint8_t flags;
  int64_t granule;
  std::vector<std::vector<unsigned char>> packets;  // the packets that end on this page
};

std::vector<Page> ReadPages(const std::vector<unsigned char>& b) {
  std::vector<Page> pages;
  std::vector<unsigned char> packet;
  size_t at = 0;
  while (at + 27 <= b.size()) {
    EXPECT_EQ(std::string(b.begin() + at, b.begin() + at + 4), "OggS") << at;
    Page page;
    page.flags = b[at + 5];
    page.granule = 0;
    for (int i = 7; i >= 0; --i) {
      page.granule = page.granule << 8 | b[at + 6 + i];
    }
    const size_t segments = b[at + 26];
    size_t body = at + 27 + segments;
    for (size_t s = 0; s < segments; ++s) {
      const size_t lace = b[at + 27 + s];
      packet.insert(packet.end(), b.begin() + body, b.begin() + body + lace);
      body += lace;
      if (lace < 255) {
        page.packets.push_back(packet);
        packet.clear();
      }
    }
    pages.push_back(page);
    at = body;
  }
  EXPECT_EQ(at, b.size()) << "a page cut off";
  return pages;
}

// The encoder's look-ahead at the take's rate, which the pre-skip must cover, at 48 kHz.
int64_t LookaheadGranules() {
  int error = 0;
  OpusEncoder* encoder =
      opus_encoder_create(static_cast<opus_int32>(kTakeRate), 1, OPUS_APPLICATION_VOIP, &error);
  opus_int32 lookahead = 0;
  opus_encoder_ctl(encoder, OPUS_GET_LOOKAHEAD(&lookahead));
  opus_encoder_destroy(encoder);
  return lookahead * 3;
}

// A take of `samples` samples written in blocks of `block`, into memory.
std::vector<unsigned char> OpusTake(uint32_t samples, uint32_t block) {
  MemoryFile memory;
  ma_vfs_file file = nullptr;
  EXPECT_EQ(ma_vfs_open(&memory, "take.ogg", MA_OPEN_MODE_WRITE, &file), MA_SUCCESS);
  TakeEncoder encoder;
  EXPECT_EQ(StartTakeEncoder(encoder, {TakeFormat::Opus, 24}, &memory, file), MA_SUCCESS);
  std::vector<int16_t> tone(block);
  for (uint32_t done = 0; done < samples; done += block) {
    const uint32_t n = samples - done < block ? samples - done : block;
    for (uint32_t i = 0; i < n; ++i) {
      tone[i] = static_cast<int16_t>(((done + i) % 40) * 400 - 8000);
    }
    EXPECT_EQ(WriteTakeEncoder(encoder, tone.data(), n), n);
  }
  FinishTakeEncoder(encoder);
  return memory.bytes;
}

struct OpusCase {
  const char* why;
  uint32_t samples;
  uint32_t block;
};

// The pre-skip trims the encoder's delay at the head and the last page's granule position
// trims the padding at the tail, so that a player gives back exactly the samples taken.
TEST(TakeEncoderOpus, PreSkipAndEndGranuleGiveBackEverySample) {
  const OpusCase cases[] = {
      {"an empty take", 0, 400},
      {"one sample", 1, 400},
      {"one sample short of a frame", 319, 319},
      {"exactly one frame", 320, 400},
      {"a second and a bit, in blocks that cut frames", 16123, 441},
      {"past a page's worth of granules", 3 * 16000 + 7, 400},
  };
  const int64_t preskip = LookaheadGranules();
  for (const OpusCase& c : cases) {
    const std::vector<Page> pages = ReadPages(OpusTake(c.samples, c.block));
    ASSERT_GE(pages.size(), 3u) << c.why;
    ASSERT_EQ(pages[0].packets.size(), 1u) << c.why;
    const std::vector<unsigned char>& head = pages[0].packets[0];
    ASSERT_EQ(head.size(), 19u) << c.why;
    EXPECT_EQ(head[10] | head[11] << 8, preskip) << c.why;
    EXPECT_EQ(pages[0].flags, 2) << c.why << ": the first page begins the stream";
    const Page& last = pages.back();
    EXPECT_EQ(last.flags & 4, 4) << c.why << ": the last page ends it";
    EXPECT_EQ(last.granule, preskip + int64_t(c.samples) * 3) << c.why;
    // Every audio packet decodes to 20 ms; together they cover the end granule with less
    // than one packet to spare.
    OpusDecoder* decoder = opus_decoder_create(48000, 1, nullptr);
    int64_t decoded = 0;
    int64_t previous = 0;
    std::vector<opus_int16> pcm(5760);
    for (size_t p = 2; p < pages.size(); ++p) {
      EXPECT_GE(pages[p].granule, previous) << c.why << ": granules never go back";
      previous = pages[p].granule;
      for (const std::vector<unsigned char>& packet : pages[p].packets) {
        const int n = opus_decode(decoder, packet.data(), static_cast<opus_int32>(packet.size()),
                                  pcm.data(), 5760, 0);
        EXPECT_EQ(n, 960) << c.why;
        decoded += n;
      }
    }
    opus_decoder_destroy(decoder);
    EXPECT_GE(decoded, last.granule) << c.why << ": the end granule lies past the audio";
    EXPECT_LT(decoded - 960, last.granule) << c.why << ": a packet of padding too many";
  }
}

}  // namespace
