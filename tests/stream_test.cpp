/*
 * Checks the lines a recorder writes for a parent that reads its output: Base64 appended to a
 * string, the AUDIO and SPEECH lines, the StreamTap that hands captured frames over under a frame
 * bound, and the output queue that decides which lines still wait when the parent reads too
 * slowly. The Queue helper posts a list of lines and returns what waits, so each queue case can be
 * written as text.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "capture/stream_tap.h"
#include "recorder/audio_stream.h"
#include "recorder/output_queue.h"
#include "recorder/speech_events.h"
#include "text/base64_text.h"

namespace {

TEST(AppendBase64, Rfc4648Vectors) {
  // The last case holds a zero byte, so it is built with an explicit length of 4.
  const struct {
    std::string bytes, text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xFF\xFE\x00\x80", 4), "//4AgA=="},
  };
  for (const auto& c : cases) {
    // Starting from "x" also shows that AppendBase64 adds after what the string already holds
    // instead of replacing it.
    std::string out = "x";
    AppendBase64(out, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(out, "x" + c.text) << c.bytes;
  }
}

TEST(FormatAudioLine, LittleEndianSamplesInBase64) {
  const int16_t samples[] = {1, -2, 32767};
  // The samples go out as the little-endian bytes 01 00, FE FF and FF 7F, which Base64 turns into
  // AQD+ and //9/.
  EXPECT_EQ(FormatAudioLine(7, 16000, 16000, samples, 3),
            "AUDIO {\"seq\": 7, \"frame\": 16000, \"frames\": 3, \"rate\": 16000, "
            "\"data\": \"AQD+//9/\"}\n");
}

TEST(FormatSpeechLine, StartAndEndInSeconds) {
  // At 16000 frames a second, 16320 frames read as 1.020 s and 37440 as 2.340 s; the flag picks
  // the end key over the start key.
  EXPECT_EQ(FormatSpeechLine(SpeechEvent{16320, false}), "SPEECH {\"start\": 1.020}\n");
  EXPECT_EQ(FormatSpeechLine(SpeechEvent{37440, true}), "SPEECH {\"end\": 2.340}\n");
}

TEST(StreamTap, HandsOverInOrderAndMakesRoomPastItsBound) {
  StreamTap tap;
  // A bound of 5 frames.
  ResetStreamTap(tap, 5);
  const int16_t a[] = {1, 2, 3};
  const int16_t b[] = {4, 5, 6, 7};
  TappedFrames taken;
  TapStreamFrames(&tap, a, 3);
  TakeTappedFrames(tap, taken);
  EXPECT_EQ(taken.firstFrame, 0u);
  EXPECT_EQ(taken.samples, (std::vector<int16_t>{1, 2, 3}));
  TapStreamFrames(&tap, b, 4);
  TapStreamFrames(&tap, a, 3);  // 7 frames held: the oldest 2 make room
  TakeTappedFrames(tap, taken);
  // firstFrame counts every frame ever tapped, taken or dropped: 3 were taken before and 2 dropped
  // now, so 5.
  EXPECT_EQ(taken.firstFrame, 5u);
  EXPECT_EQ(taken.dropped, 2u);
  EXPECT_EQ(taken.samples, (std::vector<int16_t>{6, 7, 1, 2, 3}));
  TakeTappedFrames(tap, taken);
  // 3 + 2 + 5 frames have passed, so an empty take still reports 10 as its first frame.
  EXPECT_EQ(taken.firstFrame, 10u);
  EXPECT_TRUE(taken.samples.empty());
  TapStreamFrames(nullptr, a, 3);  // no stream: nothing happens
}

// Posts each line in turn: "A<frames>" an AUDIO line, "L..." a level, "S" seals, anything else
// a control line. Returns what waits and the frames dropped.
std::vector<std::string> Queue(const std::vector<std::string>& posted, uint64_t bound,
                               uint64_t& dropped) {
  std::deque<OutputLine> queue;
  dropped = 0;
  for (const std::string& line : posted) {
    if (line[0] == 'A') {
      // The number after A is the line's frame count; QueueAudioLine returns how many frames it
      // dropped to stay within the bound, and these are summed.
      dropped += QueueAudioLine(queue, line, std::stoull(line.substr(1)), bound);
    } else if (line == "S") {
      SealAudioLines(queue);
    } else {
      // The last argument marks level lines, which a newer level may replace.
      QueueOutputLine(queue, line, line[0] == 'L');
    }
  }
  std::vector<std::string> waiting;
  for (const OutputLine& line : queue) {
    waiting.push_back(line.text);
  }
  return waiting;
}

TEST(QueueAudioLine, DropsTheOldestAudioOnlyPastTheBound) {
  struct {
    const char* why;
    std::vector<std::string> posted;
    std::vector<std::string> waiting;
    uint64_t dropped;
  } cases[] = {
      {"within the bound everything waits",
       {"READY", "A4", "A4", "L1", "A2"},
       {"READY", "A4", "A4", "L1", "A2"},
       0},
      {"past it the oldest audio goes, control lines stay",
       {"READY", "A4", "PAUSED", "A4", "RESUMED", "A4"},
       {"READY", "PAUSED", "A4", "RESUMED", "A4"},
       4},
      {"the newest line stays even alone past the bound", {"A4", "A20"}, {"A20"}, 4},
      {"a sealed take's audio is never dropped, the next take's oldest is",
       {"A6", "S", "TAKE", "A6", "A6"},
       {"A6", "TAKE", "A6"},
       6},
      {"the newest level takes the place of one with only audio after it",
       {"L1", "A2", "A2", "L2", "A2", "L3"},
       {"A2", "A2", "A2", "L3"},
       0},
      {"a level still never jumps over a control line",
       {"L1", "A2", "PAUSED", "A2", "L2"},
       {"L1", "A2", "PAUSED", "A2", "L2"},
       0},
  };
  // With a bound of 10 frames, three A4 lines make 12, so the first A4 goes while READY, PAUSED
  // and RESUMED stay; in the sealed case 18 frames wait and only the next take's first A6 is
  // dropped.
  for (const auto& c : cases) {
    uint64_t dropped = 0;
    EXPECT_EQ(Queue(c.posted, 10, dropped), c.waiting) << c.why;
    EXPECT_EQ(dropped, c.dropped) << c.why;
  }
}

TEST(QueueAudioLine, AParentThatNeverReadsCostsTheBound) {
  std::vector<std::string> posted = {"READY"};
  for (int i = 0; i < 10000; ++i) {
    posted.push_back("A8");
    posted.push_back("L" + std::to_string(i));
  }
  uint64_t dropped = 0;
  // Audio of 8 frames under a bound of 80 leaves the newest 10 AUDIO lines, each older one costing
  // 8 frames; each level replaces the one before it, since only audio lies between them.
  const std::vector<std::string> waiting = Queue(posted, 80, dropped);
  EXPECT_EQ(waiting.size(), 1u + 10 + 1);  // READY, 10 AUDIO lines, the newest level
  EXPECT_EQ(waiting.back(), "L9999");
  EXPECT_EQ(dropped, (10000u - 10u) * 8u);
}

}  // namespace
