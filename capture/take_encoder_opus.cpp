#include <ogg/ogg.h>
#include <opus/opus.h>

#include <cstdint>
#include <cstring>
#include <ctime>

#include "capture/take_encoder.h"

// The encoder's effort, 0 to 10, chosen by CPU per minute (bench/bench.sh --formats): at
// the library's default of 10 Opus costs more than the capture itself, at 5 about as much;
// 1 and 0 cost alike, well under half of it.
static const int kOpusComplexity = 0;

// 20 ms frames, coded at the take's own 16 kHz (no resampling); Ogg Opus counts granule
// positions at 48 kHz, three for each sample.
static const int kFrameSamples = 320;
static const int64_t kGranulePerSample = 3;
// A page goes to the file at least this often (granule units): a file cut off at any
// moment lacks at most that much audio and the frame being coded.
static const int64_t kPageGranules = 24000;
// The bit rate from which the encoder keeps the waveform rather than tuning for speech.
static const uint32_t kAudioApplicationKbps = 64;

struct OpusStream {
  OpusEncoder* encoder;
  ogg_stream_state ogg;
  int16_t frame[kFrameSamples];
  int buffered;         // samples in `frame`
  uint64_t samples;     // samples handed to the stream so far
  int64_t packets;      // audio packets coded
  int64_t preskip;      // granule units
  int64_t pageGranule;  // the granule position when the last page went out
};

static OpusStream& Stream(const TakeEncoder& encoder) {
  return *static_cast<OpusStream*>(encoder.opus);
}

static bool WritePage(TakeEncoder& encoder, const ogg_page& page) {
  return WriteStreamBytes(encoder, page.header, static_cast<size_t>(page.header_len)) &&
         WriteStreamBytes(encoder, page.body, static_cast<size_t>(page.body_len));
}

// Writes the pages that are full, or with `flush` every packet still held.
static bool WritePages(TakeEncoder& encoder, bool flush) {
  OpusStream& stream = Stream(encoder);
  ogg_page page;
  while (flush ? ogg_stream_flush(&stream.ogg, &page) : ogg_stream_pageout(&stream.ogg, &page)) {
    if (!WritePage(encoder, page)) {
      return false;
    }
    const int64_t granule = ogg_page_granulepos(&page);
    if (granule < 0) {
      continue;  // no packet ends on this page
    }
    stream.pageGranule = granule;
    // A decoder gives back the samples up to the page's granule position, less the pre-skip.
    if (granule > stream.preskip) {
      encoder.stored = static_cast<uint64_t>((granule - stream.preskip) / kGranulePerSample);
    }
  }
  return !encoder.failed;
}

static bool PutPacket(TakeEncoder& encoder, const unsigned char* data, long size, int64_t granule,
                      bool last) {
  OpusStream& stream = Stream(encoder);
  ogg_packet packet;
  packet.packet = const_cast<unsigned char*>(data);
  packet.bytes = size;
  packet.b_o_s = 0;
  packet.e_o_s = last ? 1 : 0;
  packet.granulepos = granule;
  packet.packetno = stream.packets + 1;  // after the two headers
  return ogg_stream_packetin(&stream.ogg, &packet) == 0;
}

static void PutLe16(unsigned char* at, uint32_t value) {
  at[0] = static_cast<unsigned char>(value);
  at[1] = static_cast<unsigned char>(value >> 8);
}

static void PutLe32(unsigned char* at, uint32_t value) {
  PutLe16(at, value & 0xFFFF);
  PutLe16(at + 2, value >> 16);
}

// The identification and comment headers (RFC 7845), each on a page of its own.
static bool WriteHeaders(TakeEncoder& encoder) {
  OpusStream& stream = Stream(encoder);
  unsigned char head[19] = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 1};
  PutLe16(head + 10, static_cast<uint32_t>(stream.preskip));
  PutLe32(head + 12, kTakeRate);  // the input rate
  // Output gain 0 and channel mapping family 0 stay zero.
  ogg_packet packet;
  packet.packet = head;
  packet.bytes = sizeof head;
  packet.b_o_s = 1;
  packet.e_o_s = 0;
  packet.granulepos = 0;
  packet.packetno = 0;
  if (ogg_stream_packetin(&stream.ogg, &packet) != 0 || !WritePages(encoder, true)) {
    return false;
  }
  const char* vendor = opus_get_version_string();
  const uint32_t vendorLength = static_cast<uint32_t>(std::strlen(vendor));
  unsigned char tags[8 + 4 + 64 + 4] = {'O', 'p', 'u', 's', 'T', 'a', 'g', 's'};
  const uint32_t kept = vendorLength < 64 ? vendorLength : 64;
  PutLe32(tags + 8, kept);
  std::memcpy(tags + 12, vendor, kept);
  PutLe32(tags + 12 + kept, 0);  // no user comments
  packet.packet = tags;
  packet.bytes = static_cast<long>(16 + kept);
  packet.b_o_s = 0;
  packet.packetno = 1;
  return ogg_stream_packetin(&stream.ogg, &packet) == 0 && WritePages(encoder, true);
}

// Codes the buffered frame; `last` ends the stream at `endGranule`.
static bool CodeFrame(TakeEncoder& encoder, bool last, int64_t endGranule) {
  OpusStream& stream = Stream(encoder);
  unsigned char data[1500];
  const opus_int32 size =
      opus_encode(stream.encoder, stream.frame, kFrameSamples, data, sizeof data);
  if (size < 0) {
    return false;
  }
  ++stream.packets;
  stream.buffered = 0;
  const int64_t granule = last ? endGranule : stream.packets * kFrameSamples * kGranulePerSample;
  if (!PutPacket(encoder, data, size, granule, last)) {
    return false;
  }
  // The first audio page goes out with the first packet, so that a take cut off at any
  // moment after its first 20 ms is a file that opens.
  const bool due = stream.packets == 1 || granule - stream.pageGranule >= kPageGranules;
  return WritePages(encoder, due || last);
}

ma_result StartOpusStream(TakeEncoder& encoder, uint32_t kbps) {
  OpusStream* stream = new OpusStream();
  int error = OPUS_OK;
  // VOIP shapes the noise for speech, which suits low rates but caps the fidelity (white
  // noise: about 15 dB SNR even at 256 kbit/s, 27 dB in the audio application).
  const int application =
      kbps >= kAudioApplicationKbps ? OPUS_APPLICATION_AUDIO : OPUS_APPLICATION_VOIP;
  stream->encoder = opus_encoder_create(static_cast<opus_int32>(kTakeRate), 1, application, &error);
  if (stream->encoder == nullptr) {
    delete stream;
    return error == OPUS_ALLOC_FAIL ? MA_OUT_OF_MEMORY : MA_ERROR;
  }
  opus_encoder_ctl(stream->encoder, OPUS_SET_BITRATE(static_cast<opus_int32>(kbps) * 1000));
  opus_encoder_ctl(stream->encoder, OPUS_SET_COMPLEXITY(kOpusComplexity));
  opus_int32 lookahead = 0;
  opus_encoder_ctl(stream->encoder, OPUS_GET_LOOKAHEAD(&lookahead));
  stream->preskip = lookahead * kGranulePerSample;
  // Each take's own serial number; any value is valid, a different one per file is usual.
  const intptr_t serial =
      static_cast<intptr_t>(std::time(nullptr)) ^ reinterpret_cast<intptr_t>(stream);
  ogg_stream_init(&stream->ogg, static_cast<int>(serial & 0x7FFFFFFF));
  encoder.opus = stream;
  // The header pages go out now: a disk with no room for them is found before READY.
  if (!WriteHeaders(encoder)) {
    FinishOpusStream(encoder);
    return encoder.failed ? MA_IO_ERROR : MA_ERROR;
  }
  return MA_SUCCESS;
}

uint32_t WriteOpusStream(TakeEncoder& encoder, const int16_t* samples, uint32_t frames) {
  OpusStream& stream = Stream(encoder);
  for (uint32_t i = 0; i < frames && !encoder.failed; ++i) {
    stream.frame[stream.buffered++] = samples[i];
    if (stream.buffered == kFrameSamples && !CodeFrame(encoder, false, 0)) {
      encoder.failed = true;
    }
  }
  if (encoder.failed) {
    return 0;
  }
  stream.samples += frames;
  return frames;
}

void FinishOpusStream(TakeEncoder& encoder) {
  if (encoder.opus == nullptr) {
    return;
  }
  OpusStream& stream = Stream(encoder);
  if (!encoder.failed) {
    // The encoder's look-ahead holds back the last samples: code silence until every
    // captured sample is out, and end the stream at exactly their count, which trims the
    // padding (pre-skip at the head, this end granule at the tail).
    const int64_t endGranule =
        stream.preskip + static_cast<int64_t>(stream.samples) * kGranulePerSample;
    for (;;) {
      const int64_t codedEnd = (stream.packets + 1) * kFrameSamples * kGranulePerSample;
      const bool last = codedEnd >= endGranule;
      while (stream.buffered < kFrameSamples) {
        stream.frame[stream.buffered++] = 0;
      }
      if (!CodeFrame(encoder, last, endGranule) || last) {
        break;
      }
    }
  }
  ogg_stream_clear(&stream.ogg);
  opus_encoder_destroy(stream.encoder);
  delete &stream;
  encoder.opus = nullptr;
}
