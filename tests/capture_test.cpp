/*
 * Drives the capture path without a real device: each test opens a WAV take encoder on a temporary
 * file and hands blocks to OnCaptureFrames as the device callback would. FeedTakeFromRing then
 * moves what the ring holds into the take. Tests that read the file back check its header fields
 * and chosen sample values byte by byte. Every test calls FinishTakeEncoder, which writes the
 * final sizes, and any test that reads the file does so only after that call.
 */
#include "capture/capture.h"
#include "capture/live_header.h"
#include "capture/system_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/little_endian.h"

namespace {

// A temporary WAV path that is removed when the test ends.
struct TempFile {
  std::string path;
  explicit TempFile(const char* name) : path(std::string(::testing::TempDir()) + name) {
    // Removing whatever an earlier run left at the path means each test starts with no file at
    // all.
    std::remove(path.c_str());
  }
  ~TempFile() {
    std::remove(path.c_str());
  }
  // Reads the whole file as raw bytes, with no newline translation.
  std::vector<unsigned char> Read() const {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
  }
};

// An open encoder on the program's own file layers, the bridge with its ring in a take, and
// the device stand-in whose user data is the bridge.
struct Capture {
  LiveHeaderFiles files;
  TakeEncoder encoder;
  CaptureBridge bridge;
  ma_device device;
  uint64_t at;
  // The limit test shows that a nonzero maxFrames caps the frames written; this constructor passes
  // the value on unchanged.
  explicit Capture(const std::string& path, uint64_t maxFrames = 0) {
    // The file layers are set up before the open, and the ring and bridge before the device
    // pointer is published, so the callback finds a complete bridge through both pUserData and
    // bridge.device.
    InitLiveHeaderFiles(files, SystemFiles());
    ma_vfs_file file = nullptr;
    EXPECT_EQ(ma_vfs_open(&files, path.c_str(), MA_OPEN_MODE_WRITE, &file), MA_SUCCESS);
    EXPECT_EQ(StartTakeEncoder(encoder, TakeFormatChoice{TakeFormat::Wav, kDefaultOpusKbps}, &files,
                               file),
              MA_SUCCESS);
    AllocateCaptureRing(bridge.ring, 16000);
    InitCaptureBridge(bridge, &encoder, maxFrames);
    // `at` is the ring position the take reads from; Deliver and the tests pass it to every
    // FeedTakeFromRing call.
    at = BeginRingTake(bridge.ring, 0, 0);
    std::memset(&device, 0, sizeof device);
    // A callback counts only when its device is the one stored in bridge.device: the left-behind
    // device in the empty-call test shares this user data yet writes nothing.
    device.pUserData = &bridge;
    bridge.device.store(&device);
  }
  // A block as the device delivers it, then the main thread's next look at the ring.
  void Deliver(const int16_t* samples, uint32_t frames) {
    OnCaptureFrames(&device, nullptr, samples, frames);
    // Feeding after every block models a main thread that keeps up; the block-order test instead
    // feeds once after three blocks.
    FeedTakeFromRing(bridge, at);
  }
};

TEST(Capture, DeviceConfigFollowsTheOpenedEncoder) {
  TempFile file("config.wav");
  Capture c(file.path);
  const ma_device_config config = MakeCaptureConfig(&c.bridge);
  EXPECT_EQ(config.deviceType, ma_device_type_capture);
  EXPECT_EQ(config.sampleRate, 16000u);
  EXPECT_EQ(config.capture.format, ma_format_s16);
  EXPECT_EQ(config.capture.channels, 1u);
  EXPECT_EQ(config.capture.pDeviceID, nullptr);
  EXPECT_EQ(config.capture.shareMode, ma_share_mode_shared);
  EXPECT_EQ(config.periodSizeInFrames, 0u);
  EXPECT_TRUE(config.noFixedSizedCallback) << "a fixed size costs a block of made-up zeros";
  EXPECT_EQ(config.dataCallback, &OnCaptureFrames);
  EXPECT_EQ(config.pUserData, &c.bridge);
  EXPECT_EQ(config.notificationCallback, &OnCaptureNotification);
  FinishTakeEncoder(c.encoder);
}

TEST(Capture, BlocksReachTheFileInOrderAndTheHeaderGetsTheirSizes) {
  TempFile file("blocks.wav");
  Capture c(file.path);
  const uint32_t frames = 160;
  std::vector<int16_t> block(frames);
  for (int n = 0; n < 3; ++n) {
    for (uint32_t i = 0; i < frames; ++i) {
      // Block n holds n*1000+i, so each sample identifies its block and frame, and any
      // out-of-order write shows up as a wrong value.
      block[i] = static_cast<int16_t>(n * 1000 + static_cast<int>(i));
    }
    OnCaptureFrames(&c.device, nullptr, block.data(), frames);
  }
  FeedTakeFromRing(c.bridge, c.at);  // the main thread came late: three blocks at once
  // The last block runs from 2000 to 2159, so its peak of 2159 scales to 2159*1000/32767 = 65 in
  // integer division.
  EXPECT_EQ(c.bridge.pendingLevel.load(), 2159 * 1000 / 32767) << "the latest block's level";
  EXPECT_EQ(c.bridge.framesCaptured.load(), 3u * frames) << "the first frames make READY";
#ifdef _WIN32
  // Held with no sharing while recording: nobody else can open it.
  EXPECT_FALSE(std::ifstream(file.path, std::ios::binary).is_open());
#endif
  FinishTakeEncoder(c.encoder);

  const std::vector<unsigned char> wav = file.Read();
  // Three blocks of 160 mono 16-bit frames give 3*160*2 = 960 data bytes after the 44-byte header,
  // and the RIFF size covers everything after its first 8 bytes: 36+960.
  const uint32_t dataBytes = 3 * frames * 2;
  ASSERT_EQ(wav.size(), 44 + dataBytes);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(ReadU32(wav, 4), 36 + dataBytes);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(ReadU32(wav, 16), 16u);
  EXPECT_EQ(ReadU16(wav, 20), 1u);
  EXPECT_EQ(ReadU16(wav, 22), 1u);
  EXPECT_EQ(ReadU32(wav, 24), 16000u);
  // The byte rate is 16000 frames a second times 2 bytes a frame; the block align is 2 and the
  // sample size 16 bits.
  EXPECT_EQ(ReadU32(wav, 28), 32000u);
  EXPECT_EQ(ReadU16(wav, 32), 2u);
  EXPECT_EQ(ReadU16(wav, 34), 16u);
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  EXPECT_EQ(ReadU32(wav, 40), dataBytes);
  for (int n = 0; n < 3; ++n) {
    // Stepping by 53 samples frames 0, 53, 106 and 159, which covers the start, the middle and the
    // last frame of each block.
    for (uint32_t i = 0; i < frames; i += 53) {
      const size_t at = 44 + (n * frames + i) * 2;
      EXPECT_EQ(static_cast<int16_t>(ReadU16(wav, at)), n * 1000 + static_cast<int>(i));
    }
  }
}

TEST(Capture, CallsWithoutSamplesOrEncoderWriteNothing) {
  TempFile file("empty.wav");
  Capture c(file.path);
  // 77 is a marker: any call that wrongly updated the level would overwrite it.
  c.bridge.pendingLevel.store(77);
  const int16_t loud[4] = {32767, 32767, 32767, 32767};

  c.Deliver(nullptr, 4);  // no samples
  c.Deliver(loud, 0);     // no frames
  c.device.pUserData = nullptr;
  c.Deliver(loud, 4);  // no bridge
  c.device.pUserData = &c.bridge;
  ma_device leftBehind;  // a device whose release never returned, still calling back
  std::memset(&leftBehind, 0, sizeof leftBehind);
  leftBehind.pUserData = &c.bridge;
  OnCaptureFrames(&leftBehind, nullptr, loud, 4);
  FeedTakeFromRing(c.bridge, c.at);
  EXPECT_EQ(c.bridge.pendingLevel.load(), 77);
  EXPECT_EQ(c.bridge.framesCaptured.load(), 0u) << "nothing written is no audio";
  // Without an encoder the block still counts toward framesCaptured, but the level keeps its
  // marker and the file stays empty, so the header ends with zero data bytes.
  c.bridge.encoder = nullptr;
  c.Deliver(loud, 4);  // no take's encoder: the ring keeps the block, the file gets nothing
  EXPECT_EQ(c.bridge.pendingLevel.load(), 77);
  EXPECT_EQ(c.bridge.framesCaptured.load(), 4u) << "the device is alive all the same";

  FinishTakeEncoder(c.encoder);
  const std::vector<unsigned char> wav = file.Read();
  ASSERT_EQ(wav.size(), 44u);
  EXPECT_EQ(ReadU32(wav, 4), 36u);
  EXPECT_EQ(ReadU32(wav, 40), 0u);
}

TEST(Capture, PausedBlocksAndBlocksPastTheLimitNeverReachTheFile) {
  TempFile file("limit.wav");
  Capture c(file.path, 500);  // the limit falls inside the second block
  std::vector<int16_t> block(400);
  // Traced: block 1 (value 100) writes 400 frames; block 2 (200) arrives paused and is dropped
  // without counting; block 3 (300) writes only 100 frames to reach 500; block 4 (400) is past the
  // limit.
  for (int n = 1; n <= 4; ++n) {
    std::fill(block.begin(), block.end(), static_cast<int16_t>(n * 100));
    c.bridge.paused.store(n == 2);  // the second block comes while paused
    c.Deliver(block.data(), 400);
  }
  EXPECT_EQ(c.bridge.take.frames, 500u);
  EXPECT_EQ(c.bridge.progress.frames.load(), 500u);
  EXPECT_EQ(c.bridge.take.peakMagnitude, 300) << "the fourth block came after the limit";
  FinishTakeEncoder(c.encoder);
  const std::vector<unsigned char> wav = file.Read();
  ASSERT_EQ(wav.size(), 44u + 500 * 2);
  // Frame 399 is the last frame of block 1 and frame 400 the first kept from block 3, so the
  // paused block left no gap in the file.
  EXPECT_EQ(static_cast<int16_t>(ReadU16(wav, 44 + 399 * 2)), 100);
  EXPECT_EQ(static_cast<int16_t>(ReadU16(wav, 44 + 400 * 2)), 300);
}

TEST(Capture, OnlyAMoveToAnotherDeviceIsNoted) {
  TempFile file("notified.wav");
  Capture c(file.path);
  const ma_device_notification_type others[] = {
      ma_device_notification_type_started, ma_device_notification_type_stopped,
      ma_device_notification_type_interruption_began,
      ma_device_notification_type_interruption_ended, ma_device_notification_type_unlocked};
  // Each notification type other than rerouted must leave the bridge's flag false; only the
  // rerouted type sets it.
  for (ma_device_notification_type type : others) {
    const ma_device_notification note = {&c.device, type, {}};
    OnCaptureNotification(&note);
    EXPECT_FALSE(c.bridge.rerouted.load()) << type;
  }
  const ma_device_notification moved = {&c.device, ma_device_notification_type_rerouted, {}};
  OnCaptureNotification(&moved);
  EXPECT_TRUE(c.bridge.rerouted.load());
  FinishTakeEncoder(c.encoder);
}

TEST(Capture, AnExistingFileIsOverwrittenFromTheStart) {
  TempFile file("existing.wav");
  {
    std::ofstream old(file.path, std::ios::binary);
    old << std::string(5000, 'z');
  }
  Capture c(file.path);
  FinishTakeEncoder(c.encoder);
  // A 44-byte result after 5000 bytes of old content shows the open truncates the file rather than
  // writing over its start.
  EXPECT_EQ(file.Read().size(), 44u);
}

}  // namespace
