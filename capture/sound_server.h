#pragma once

#include <miniaudio.h>

#ifdef __cplusplus
extern "C" {
#endif

// Whether the sound server behind `context` takes a new connection now; MA_TRUE for a
// back-end without a server of its own to ask. May wait as long as the server does: a server
// that accepts the connection and never answers holds it up for good. Leaves nothing behind,
// where a failed opening of the library's own PulseAudio back-end does (see its definition).
ma_bool32 SoundServerAnswers(ma_context* context);

#ifdef __cplusplus
}
#endif
