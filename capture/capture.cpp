#include "capture/capture.h"

#include "capture/peak_level.h"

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
  // The block reaches the file before its level is published; a failed write is not retried.
  ma_encoder_write_pcm_frames(bridge->encoder, pInput, frameCount, nullptr);
  const int32_t level = ComputePeakLevel(static_cast<const int16_t*>(pInput), frameCount);
  bridge->pendingLevel.store(level, std::memory_order_release);
  bridge->framesCaptured.fetch_add(frameCount, std::memory_order_release);
}

void OnCaptureNotification(const ma_device_notification* pNotification) {
  CaptureBridge* bridge = pNotification && pNotification->pDevice
                              ? static_cast<CaptureBridge*>(pNotification->pDevice->pUserData)
                              : nullptr;
  if (bridge != nullptr && pNotification->type == ma_device_notification_type_rerouted) {
    bridge->rerouted.store(true);
  }
}
