#include <opus/opusenc.h>

#include "capture/take_encoder.h"

// The encoder's effort, 0 to 10, chosen by CPU per minute (bench/bench.sh --formats): at
// the library's default of 10 Opus costs more than the capture itself, at 5 about as much;
// 1 and 0 cost alike, about half. What remains is mostly the library's resampling to 48 kHz
// and the coding at that rate.
static const int kOpusComplexity = 0;

static int OnWrite(void* context, const unsigned char* page, opus_int32 size) {
  return WriteStreamBytes(*static_cast<TakeEncoder*>(context), page, static_cast<size_t>(size)) ? 0
                                                                                                : 1;
}

static int OnClose(void*) {
  return 0;  // the file is closed by FinishTakeEncoder, which checks the flush
}

ma_result StartOpusStream(TakeEncoder& encoder, uint32_t kbps) {
  static const OpusEncCallbacks callbacks = {OnWrite, OnClose};
  OggOpusComments* comments = ope_comments_create();
  if (comments == nullptr) {
    return MA_OUT_OF_MEMORY;
  }
  int error = OPE_OK;
  // The header's input rate is the take's 16000; the stream itself is coded at 48 kHz, the
  // granule positions' rate, with the exact pre-skip and end that the library counts.
  OggOpusEnc* opus =
      ope_encoder_create_callbacks(&callbacks, &encoder, comments, 16000, 1, 0, &error);
  ope_comments_destroy(comments);
  if (opus == nullptr) {
    return error == OPE_ALLOC_FAIL ? MA_OUT_OF_MEMORY : MA_ERROR;
  }
  // Speech, 20 ms frames; nothing above the 8 kHz that 16 kHz samples can hold. Each packet
  // is coded as it comes, and a page goes out at least every half second, so that a file cut
  // off at any moment lacks at most that.
  const bool set =
      ope_encoder_ctl(opus, OPUS_SET_APPLICATION(OPUS_APPLICATION_VOIP)) == OPE_OK &&
      ope_encoder_ctl(opus, OPUS_SET_EXPERT_FRAME_DURATION(OPUS_FRAMESIZE_20_MS)) == OPE_OK &&
      ope_encoder_ctl(opus, OPUS_SET_BITRATE(static_cast<opus_int32>(kbps) * 1000)) == OPE_OK &&
      ope_encoder_ctl(opus, OPUS_SET_MAX_BANDWIDTH(OPUS_BANDWIDTH_WIDEBAND)) == OPE_OK &&
      ope_encoder_ctl(opus, OPUS_SET_COMPLEXITY(kOpusComplexity)) == OPE_OK &&
      ope_encoder_ctl(opus, OPE_SET_DECISION_DELAY(0)) == OPE_OK &&
      ope_encoder_ctl(opus, OPE_SET_MUXING_DELAY(24000)) == OPE_OK;
  // The header pages go out now: a disk with no room for them is found before READY.
  if (!set || ope_encoder_flush_header(opus) != OPE_OK || encoder.failed) {
    ope_encoder_destroy(opus);
    return encoder.failed ? MA_IO_ERROR : MA_ERROR;
  }
  encoder.opus = opus;
  return MA_SUCCESS;
}

uint32_t WriteOpusStream(TakeEncoder& encoder, const int16_t* samples, uint32_t frames) {
  if (encoder.failed ||
      ope_encoder_write(encoder.opus, samples, static_cast<int>(frames)) != OPE_OK ||
      encoder.failed) {
    return 0;
  }
  return frames;
}

void FinishOpusStream(TakeEncoder& encoder) {
  if (encoder.opus == nullptr) {
    return;
  }
  // The last packets and the end-of-stream page, whose granule position trims the padding.
  if (!encoder.failed) {
    ope_encoder_drain(encoder.opus);
  }
  ope_encoder_destroy(encoder.opus);
  encoder.opus = nullptr;
}
