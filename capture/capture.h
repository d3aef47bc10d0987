#pragma once

#include <miniaudio.h>

#include "capture/capture_bridge.h"

// Sets the bridge up for a take into `encoder` of at most `maxFrames` frames (0: no limit),
// before the device exists: nothing pending, not paused, an empty account.
void InitCaptureBridge(CaptureBridge& bridge, ma_encoder* encoder, uint64_t maxFrames);

// The recording format: WAV, signed 16-bit, mono, 16000 frames per second.
ma_encoder_config MakeEncoderConfig();

// The capture device configuration: the library's defaults (default device, shared mode,
// default periods, blocks of whatever size the back-end delivers) with the format, channels and
// rate taken from the opened encoder, so the device delivers exactly what the file declares.
ma_device_config MakeCaptureConfig(const ma_encoder& encoder, CaptureBridge* bridge);

// The capture callback: unless paused, appends the block (up to the limit) to the file,
// counts it in the take's account, then publishes its peak level and counts its frames.
void OnCaptureFrames(ma_device* pDevice, void* pOutput, const void* pInput, ma_uint32 frameCount);

// The device's notifications: a move to another device (a new system default) is noted in
// the bridge for the main thread, which reports it.
void OnCaptureNotification(const ma_device_notification* pNotification);
