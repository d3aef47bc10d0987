#pragma once

#include <miniaudio.h>

#include "capture/capture_bridge.h"

// Sets the bridge up for a device and a take into `encoder` of at most `maxFrames` frames
// (0: no limit), before the device exists: nothing pending, not paused, an empty account.
// The ring keeps its allocation.
void InitCaptureBridge(CaptureBridge& bridge, TakeEncoder* encoder, uint64_t maxFrames);

// Sets up only the take's part of the bridge, while the device may run: the encoder, the
// limit, the account, not paused and no pending level.
void BeginBridgeTake(CaptureBridge& bridge, TakeEncoder* encoder, uint64_t maxFrames);

// The recording format as the audio library's WAV encoder takes it: signed 16-bit, mono,
// kTakeRate frames per second; the device delivers the same whatever the file's format.
ma_encoder_config MakeEncoderConfig();

// The capture device configuration: the library's defaults (default device, shared mode,
// default periods, blocks of whatever size the back-end delivers) with the recording format,
// so the device delivers exactly what the file declares.
ma_device_config MakeCaptureConfig(CaptureBridge* bridge);

// The capture callback: copies the block into the bridge's ring and counts its frames;
// nothing else, so that an armed recorder costs no more than the capture itself.
void OnCaptureFrames(ma_device* pDevice, void* pOutput, const void* pInput, ma_uint32 frameCount);

// The take writer thread's side (the main thread's only when no writer thread could be had):
// moves what the ring holds from `at` on into the take's file (unless paused, and up to the
// limit), counts it in the take's account and publishes the latest block's peak level.
// Returns the frames taken from the ring.
uint64_t FeedTakeFromRing(CaptureBridge& bridge, uint64_t& at);

// The device's notifications: a move to another device (a new system default) is noted in
// the bridge for the main thread, which reports it.
void OnCaptureNotification(const ma_device_notification* pNotification);
