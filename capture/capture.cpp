#include "capture/capture.h"

#include "capture/capture_gate.h"
#include "capture/peak_level.h"

void InitCaptureBridge(CaptureBridge& bridge, ma_encoder* encoder, uint64_t maxFrames) {
  bridge.encoder = encoder;
  bridge.pendingLevel.store(0);
  bridge.paused.store(false);
  bridge.maxFrames = maxFrames;
  bridge.framesCaptured.store(0);
  bridge.rerouted.store(false);
  bridge.device.store(nullptr);
  ResetTakeAccount(bridge.take);
  ResetTakeProgress(bridge.progress);
}

ma_encoder_config MakeEncoderConfig() {
  return ma_encoder_config_init(ma_encoding_format_wav, ma_format_s16, 1, 16000);
}

ma_device_config MakeCaptureConfig(const ma_encoder& encoder, CaptureBridge* bridge) {
  ma_device_config config = ma_device_config_init(ma_device_type_capture);
  config.sampleRate = encoder.config.sampleRate;
  config.capture.format = encoder.config.format;
  config.capture.channels = encoder.config.channels;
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
  if (bridge == nullptr || bridge->encoder == nullptr || pInput == nullptr || frameCount == 0) {
    return;
  }
  if (!EnterCaptureGate(*bridge)) {
    return;  // the shut-down has the encoder now
  }
  if (bridge->device.load() != pDevice) {
    LeaveCaptureGate(*bridge);
    return;  // a device left behind: another one records now
  }
  // While paused the device runs on, but nothing of a pause reaches the file; past the limit
  // nothing does either. The frames still count as delivered: the device is alive.
  const uint32_t frames =
      bridge->paused.load(std::memory_order_acquire)
          ? 0
          : FramesWithinLimit(bridge->take.offered, bridge->maxFrames, frameCount);
  if (frames > 0) {
    // The block reaches the file before its level is published; a failed write is not retried.
    ma_uint64 written = 0;
    ma_encoder_write_pcm_frames(bridge->encoder, pInput, frames, &written);
    const int16_t* samples = static_cast<const int16_t*>(pInput);
    FeedTakeAccount(bridge->take, samples, frames, static_cast<uint32_t>(written));
    PublishTakeProgress(bridge->take, bridge->progress);
    const int32_t level = ComputePeakLevel(samples, frames);
    bridge->pendingLevel.store(level, std::memory_order_release);
  }
  bridge->framesCaptured.fetch_add(frameCount, std::memory_order_release);
  LeaveCaptureGate(*bridge);
}

void OnCaptureNotification(const ma_device_notification* pNotification) {
  CaptureBridge* bridge = pNotification && pNotification->pDevice
                              ? static_cast<CaptureBridge*>(pNotification->pDevice->pUserData)
                              : nullptr;
  if (bridge != nullptr && pNotification->type == ma_device_notification_type_rerouted &&
      bridge->device.load() == pNotification->pDevice) {
    bridge->rerouted.store(true);
  }
}
