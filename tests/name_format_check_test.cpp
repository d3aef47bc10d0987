/*
 * Table test of NameFormatMismatch, which warns when a path's extension names a format other than
 * the one written. The cases expect the extension matched regardless of case but quoted as
 * written, so TAKE.WAV reports .WAV. For Opus, .ogg, .oga and .opus are all accepted. Unknown or
 * missing extensions give no warning. Only the text after the last slash or backslash and its last
 * dot counts, so even a bare .wav is checked.
 */
#include "recorder/name_format_check.h"

#include <gtest/gtest.h>

namespace {

TEST(NameFormatCheck, Table) {
  struct {
    const char* path;
    TakeFormat format;
    const char* warning;  // empty: none
  } cases[] = {
      {"x.wav", TakeFormat::Opus, "the file's name ends in .wav, but its format is opus"},
      {"take.ogg", TakeFormat::Wav, "the file's name ends in .ogg, but its format is wav"},
      {"take.oga", TakeFormat::Flac, "the file's name ends in .oga, but its format is flac"},
      {"take.opus", TakeFormat::Wav, "the file's name ends in .opus, but its format is wav"},
      {"take.flac", TakeFormat::Opus, "the file's name ends in .flac, but its format is opus"},
      {"C:\\Users\\a\\TAKE.WAV", TakeFormat::Flac,
       "the file's name ends in .WAV, but its format is flac"},
      {"take.wav", TakeFormat::Wav, ""},
      {"take.Flac", TakeFormat::Flac, ""},
      {"take.ogg", TakeFormat::Opus, ""},
      {"take.oga", TakeFormat::Opus, ""},
      {"take.opus", TakeFormat::Opus, ""},
      {"take.mp3", TakeFormat::Opus, ""},  // a name of no format the recorder writes
      {"take", TakeFormat::Flac, ""},
      {"take.", TakeFormat::Flac, ""},
      {"notes.wav/take", TakeFormat::Opus, ""},  // the folder's dot is not the file's
      {"notes.ogg\\take", TakeFormat::Wav, ""},
      {".wav", TakeFormat::Opus, "the file's name ends in .wav, but its format is opus"},
      {"take.wav.bak", TakeFormat::Opus, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NameFormatMismatch(c.path, c.format), c.warning) << c.path;
  }
}

}  // namespace
