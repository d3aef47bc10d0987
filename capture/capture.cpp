#include "capture/capture.h"

#include "capture/capture_gate.h"
#include "capture/peak_level.h"

void BeginBridgeTake(CaptureBridge& bridge, TakeEncoder* encoder, uint64_t maxFrames) {
  bridge.encoder = encoder;
  bridge.pendingLevel.store(0);
  bridge.paused.store(false);
  bridge.maxFrames = maxFrames;
  ResetTakeAccount(bridge.take);
  ResetTakeProgress(bridge.progress);
}

void InitCaptureBridge(CaptureBridge& bridge, TakeEncoder* encoder, uint64_t maxFrames) {
  BeginBridgeTake(bridge, encoder, maxFrames);
  bridge.stream = nullptr;
  bridge.framesCaptured.store(0);
  bridge.rerouted.store(false);
  bridge.everRerouted.store(false);
  bridge.device.store(nullptr);
}

ma_encoder_config MakeEncoderConfig() {
  return ma_encoder_config_init(ma_encoding_format_wav, ma_format_s16, 1, kTakeRate);
}

ma_device_config MakeCaptureConfig(CaptureBridge* bridge) {
  const ma_encoder_config format = MakeEncoderConfig();
  ma_device_config config = ma_device_config_init(ma_device_type_capture);
  config.sampleRate = format.sampleRate;
  config.capture.format = format.format;
  config.capture.channels = format.channels;
  config.dataCallback = OnCaptureFrames;
  config.pUserData = bridge;
  config.notificationCallback = OnCaptureNotification;
  // Fixed-size blocks would cost a block of zeros that were never captured at the start
  // and hold back up to a block of the last word at the stop; any count is welcome here.
  config.noFixedSizedCallback = MA_TRUE;
  return config;
}

void OnCaptureFrames(ma_device* pDevice, void* pOutput, const void* pInput, ma_uint32 frameCount) {
  (void)pOutput;
  CaptureBridge* bridge = pDevice ? static_cast<CaptureBridge*>(pDevice->pUserData) : nullptr;
  if (bridge == nullptr || bridge->ring.samples == nullptr || pInput == nullptr ||
      frameCount == 0) {
    return;
  }
  if (!EnterCaptureGate(*bridge)) {
    return;  // the device is being released: its last blocks are not the ring's
  }
  if (bridge->device.load() != pDevice) {
    LeaveCaptureGate(*bridge);
    return;  // a device left behind: another one records now
  }
  WriteCaptureRing(bridge->ring, static_cast<const int16_t*>(pInput), frameCount);
  // The frames count as delivered whatever the take does with them: the device is alive.
  bridge->framesCaptured.fetch_add(frameCount, std::memory_order_release);
  LeaveCaptureGate(*bridge);
}

uint64_t FeedTakeFromRing(CaptureBridge& bridge, uint64_t& at) {
  if (bridge.encoder == nullptr) {
    return 0;
  }
  const uint64_t lastBlock = bridge.ring.lastBlockStart.load(std::memory_order_relaxed);
  const bool paused = bridge.paused.load(std::memory_order_acquire);
  int16_t chunk[2048];
  uint64_t taken = 0;
  int32_t level = -1;
  for (;;) {
    const uint64_t first = at;
    const uint32_t count = static_cast<uint32_t>(
        ReadCaptureRing(bridge.ring, at, chunk, sizeof chunk / sizeof *chunk));
    if (count == 0) {
      break;
    }
    taken += count;
    // Nothing of a pause reaches the file; past the limit nothing does either.
    const uint32_t frames =
        paused ? 0 : FramesWithinLimit(bridge.take.offered, bridge.maxFrames, count);
    if (frames == 0) {
      continue;
    }
    // A failed write is not retried.
    const uint32_t written = WriteTakeEncoder(*bridge.encoder, chunk, frames);
    FeedTakeAccount(bridge.take, chunk, frames, written);
    TapStreamFrames(bridge.stream, chunk, written);
    if (first + frames > lastBlock) {
      const uint64_t from = lastBlock > first ? lastBlock - first : 0;
      level = ComputePeakLevel(chunk + from, static_cast<uint32_t>(frames - from));
    }
  }
  if (taken > 0) {
    PublishTakeProgress(bridge.take, bridge.progress);
  }
  if (level >= 0) {
    bridge.pendingLevel.store(level, std::memory_order_release);
  }
  return taken;
}

void OnCaptureNotification(const ma_device_notification* pNotification) {
  CaptureBridge* bridge = pNotification && pNotification->pDevice
                              ? static_cast<CaptureBridge*>(pNotification->pDevice->pUserData)
                              : nullptr;
  if (bridge != nullptr && pNotification->type == ma_device_notification_type_rerouted &&
      bridge->device.load() == pNotification->pDevice) {
    bridge->rerouted.store(true);
    bridge->everRerouted.store(true);
  }
}
