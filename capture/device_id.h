#pragma once

#include <string>

#include <miniaudio.h>

// The text that names a device for the parent, stable across runs: the back-end's own id,
// as the library keeps it. WASAPI: the endpoint ID string in UTF-8; PulseAudio, ALSA and
// the other string-named back-ends: the name; the number-named ones: the number in decimal;
// DirectSound: the GUID's 16 bytes in hexadecimal.
std::string DeviceIdText(ma_backend backend, const ma_device_id& id);

// UTF-16 up to the first 0 or `count` units, as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const ma_uint16* text, size_t count);
