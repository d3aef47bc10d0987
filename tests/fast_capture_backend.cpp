/*
 * Provides a custom miniaudio back-end and a way to open a capture device on it. OnContextInit
 * fills the library's callback table. Enumeration and device info report a single default capture
 * device, and device init fixes mono 16-bit 16 kHz capture with two 16-frame periods. Each read
 * sleeps 1 ms and then fills a repeating ramp. InitFastCaptureDevice creates a static context once
 * and opens every device on it with the period forced to 16 frames.
 */
#include "tests/fast_capture_backend.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Used both in the device descriptor and in the config passed to ma_device_init, so the two agree.
const ma_uint32 kPeriodFrames = 16;

ma_result OnContextUninit(ma_context*) {
  return MA_SUCCESS;
}

ma_result OnEnumerate(ma_context* context, ma_enum_devices_callback_proc callback, void* data) {
  ma_device_info info;
  std::memset(&info, 0, sizeof info);
  std::strcpy(info.name, "Fast capture");
  info.isDefault = MA_TRUE;
  // The single device is reported as capture; the callback's return value is not used.
  callback(context, ma_device_type_capture, &info, data);
  return MA_SUCCESS;
}

ma_result OnDeviceInfo(ma_context*, ma_device_type type, const ma_device_id*,
                       ma_device_info* info) {
  // Playback and duplex queries are refused; only capture exists.
  if (type != ma_device_type_capture) {
    return MA_DEVICE_TYPE_NOT_SUPPORTED;
  }
  std::memset(info, 0, sizeof *info);
  std::strcpy(info->name, "Fast capture");
  info->isDefault = MA_TRUE;
  return MA_SUCCESS;
}

ma_result OnDeviceInit(ma_device*, const ma_device_config* config, ma_device_descriptor*,
                       ma_device_descriptor* capture) {
  // Only the capture descriptor is filled; the playback descriptor is left untouched.
  if (config->deviceType != ma_device_type_capture) {
    return MA_DEVICE_TYPE_NOT_SUPPORTED;
  }
  capture->format = ma_format_s16;
  capture->channels = 1;
  capture->sampleRate = 16000;
  ma_channel_map_init_standard(ma_standard_channel_map_default, capture->channelMap,
                               MA_MAX_CHANNELS, 1);
  capture->periodSizeInFrames = kPeriodFrames;
  capture->periodCount = 2;
  return MA_SUCCESS;
}

// Serves uninit, start and stop, since the back-end holds nothing that needs setting up or
// releasing.
ma_result OnDeviceNothing(ma_device*) {
  return MA_SUCCESS;
}

ma_result OnDeviceRead(ma_device*, void* frames, ma_uint32 frameCount, ma_uint32* framesRead) {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  int16_t* samples = static_cast<int16_t*>(frames);
  for (ma_uint32 i = 0; i < frameCount; ++i) {
    // With one channel a frame is one sample; (i % 16) * 256 - 2048 runs from -2048 to 1792 and
    // repeats every 16 frames.
    samples[i] = static_cast<int16_t>((i % 16) * 256 - 2048);
  }
  *framesRead = frameCount;
  return MA_SUCCESS;
}

ma_result OnContextInit(ma_context*, const ma_context_config*, ma_backend_callbacks* callbacks) {
  callbacks->onContextInit = OnContextInit;
  callbacks->onContextUninit = OnContextUninit;
  callbacks->onContextEnumerateDevices = OnEnumerate;
  callbacks->onContextGetDeviceInfo = OnDeviceInfo;
  callbacks->onDeviceInit = OnDeviceInit;
  callbacks->onDeviceUninit = OnDeviceNothing;
  callbacks->onDeviceStart = OnDeviceNothing;
  callbacks->onDeviceStop = OnDeviceNothing;
  callbacks->onDeviceRead = OnDeviceRead;
  return MA_SUCCESS;
}

}  // namespace

ma_result InitFastCaptureDevice(const ma_device_config* config, ma_device* device) {
  // The context is a static local, so it lives for the whole process; the lambda runs only once,
  // even on concurrent first calls, and a failed init makes every later call return that same
  // error.
  static ma_context context;
  static const ma_result made = [] {
    ma_context_config contextConfig = ma_context_config_init();
    contextConfig.custom.onContextInit = OnContextInit;
    const ma_backend backends[] = {ma_backend_custom};
    return ma_context_init(backends, 1, &contextConfig, &context);
  }();
  if (made != MA_SUCCESS) {
    return made;
  }
  // A copy, so the caller's config keeps its own period size.
  ma_device_config fast = *config;
  fast.periodSizeInFrames = kPeriodFrames;
  return ma_device_init(&context, &fast, device);
}
