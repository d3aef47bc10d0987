#pragma once

#include <string>

#include "capture/take_format.h"

// A file name whose extension is that of a known audio format other than the take's own
// (`x.wav` for an Ogg Opus take, `x.ogg` for a WAV): the text of the WARNING that says so,
// "the file's name ends in .EXT, but its format is FORMAT", else empty. Any other name, one
// with no extension or an extension of no audio format, gets none. The extension is compared
// without regard to case and written as the name has it.
std::string NameFormatMismatch(const std::string& path, TakeFormat format);
