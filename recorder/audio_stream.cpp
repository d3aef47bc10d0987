/*
 * Streams the take's audio to the parent as JSON AUDIO lines of base64 s16le samples.
 * BeginAudioStream resets the numbering and the tap, and sets up a linear resampler when the asked
 * rate is not the take's. OpenAudioLines holds lines back until READY. SendStreamedAudio drains
 * the tap, accounts for what the tap skipped, resamples, and numbers and posts a line.
 * EndAudioStream totals the drops. Every entry point but AudioStreamTap holds `sending`, since two
 * threads send.
 */
#include "recorder/audio_stream.h"

#include <utility>

#include "capture/take_account.h"
#include "recorder/json_text.h"
#include "recorder/output_writer.h"
#include "text/base64_text.h"

std::string FormatAudioLine(uint64_t seq, uint64_t frame, uint32_t rate, const int16_t* samples,
                            size_t count) {
  // s16le: the samples' bytes as they stand on a little-endian machine, which both builds
  // target; a big-endian one would swap them here.
  JsonObjectText object;
  object.text = "AUDIO ";  // the line is built in place: 40 of them a second
  // Base64 makes every 3 bytes 4 characters, rounded up: 320 samples are 640 bytes and 856
  // characters, plus 128 for the other fields.
  object.text.reserve(128 + (count * sizeof *samples + 2) / 3 * 4);
  AddJsonUnsigned(object, "seq", seq);
  AddJsonUnsigned(object, "frame", frame);
  AddJsonUnsigned(object, "frames", count);
  AddJsonUnsigned(object, "rate", rate);
  // Base64's alphabet needs no escape in JSON: the text goes in as it stands, quoted.
  std::string& data = AddJsonField(object, "data");
  data += '"';
  AppendBase64(data, samples, count * sizeof *samples);
  // Closes the string, the object and the line.
  data += "\"}\n";
  return std::move(object.text);
}

static void EndResampler(AudioStream& stream) {
  if (stream.resampling) {
    ma_resampler_uninit(&stream.resampler, nullptr);
    stream.resampling = false;
  }
}

bool BeginAudioStream(AudioStream& stream, bool on, uint32_t rate) {
  std::lock_guard<std::mutex> lock(stream.sending);
  EndResampler(stream);
  stream.on = on;
  stream.open = false;
  stream.rate = rate;
  stream.seq = 0;
  stream.nextFrame = 0;
  stream.tapNext = 0;
  stream.tapDropped = 0;
  // Its count is dropped here, so an earlier take's losses are not reported in this one.
  SealAudioLinesOfTake();  // an earlier take's drops are not this one's
  if (!on) {
    return true;
  }
  // The tap holds at most kStreamBoundSeconds of frames at the take rate.
  ResetStreamTap(stream.tap, uint64_t(kTakeRate) * kStreamBoundSeconds);
  if (rate != kTakeRate) {
    const ma_resampler_config config =
        ma_resampler_config_init(ma_format_s16, 1, kTakeRate, rate, ma_resample_algorithm_linear);
    stream.resampling = ma_resampler_init(&config, nullptr, &stream.resampler) == MA_SUCCESS;
    // Without a resampler the take streams nothing.
    stream.on = stream.resampling;
  }
  return stream.on;
}

void OpenAudioLines(AudioStream& stream) {
  std::lock_guard<std::mutex> lock(stream.sending);
  stream.open = true;
}

StreamTap* AudioStreamTap(AudioStream& stream) {
  return stream.on ? &stream.tap : nullptr;
}

void SendStreamedAudio(AudioStream& stream, uint32_t minFrames) {
  std::lock_guard<std::mutex> lock(stream.sending);
  if (!stream.on || !stream.open || !TappedAtLeast(stream.tap, minFrames)) {
    return;
  }
  TakeTappedFrames(stream.tap, stream.tapped);
  const TappedFrames& tapped = stream.tapped;
  if (tapped.firstFrame > stream.tapNext) {  // the tap made room: the line's frame jumps
    // The jump is converted to the stream's rate: a gap of 320 tap frames at 16 kHz is 480 frames
    // at 24 kHz.
    const uint64_t jump = (tapped.firstFrame - stream.tapNext) * stream.rate / kTakeRate;
    stream.nextFrame += jump;
    stream.tapDropped += jump;
  }
  // Moves on even when nothing came, so the next gap is measured from here.
  stream.tapNext = tapped.firstFrame + tapped.samples.size();
  if (tapped.samples.empty()) {
    return;
  }
  const int16_t* samples = tapped.samples.data();
  size_t count = tapped.samples.size();
  if (stream.resampling) {
    ma_uint64 expected = 0;
    ma_resampler_get_expected_output_frame_count(&stream.resampler, count, &expected);
    // Sixteen frames of room above the expected count.
    stream.converted.resize(static_cast<size_t>(expected) + 16);
    ma_uint64 in = count;
    ma_uint64 out = stream.converted.size();
    ma_resampler_process_pcm_frames(&stream.resampler, samples, &in, stream.converted.data(), &out);
    samples = stream.converted.data();
    // The resampler may give fewer frames than it takes, or none while it fills its window; no
    // line is sent then.
    count = static_cast<size_t>(out);
    if (count == 0) {
      return;
    }
  }
  const uint64_t bound = uint64_t(stream.rate) * kStreamBoundSeconds;
  PostAudioLine(FormatAudioLine(stream.seq, stream.nextFrame, stream.rate, samples, count), count,
                bound);
  ++stream.seq;
  // Lines are numbered in output frames, so consecutive lines cover consecutive frames at `rate`.
  stream.nextFrame += count;
}

uint64_t EndAudioStream(AudioStream& stream) {
  std::lock_guard<std::mutex> lock(stream.sending);
  // The output writer's drops plus the tap's skips, both at the stream's rate.
  const uint64_t dropped = SealAudioLinesOfTake() + stream.tapDropped;
  EndResampler(stream);
  stream.on = false;
  return dropped;
}
