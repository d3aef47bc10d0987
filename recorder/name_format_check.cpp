#include "recorder/name_format_check.h"

namespace {

struct KnownExtension {
  const char* extension;  // lower case, without the dot
  TakeFormat format;
};

const KnownExtension kKnownExtensions[] = {
    {"wav", TakeFormat::Wav},  {"flac", TakeFormat::Flac}, {"ogg", TakeFormat::Opus},
    {"oga", TakeFormat::Opus}, {"opus", TakeFormat::Opus},
};

// The word that --format takes for it.
const char* FormatWord(TakeFormat format) {
  switch (format) {
    case TakeFormat::Flac:
      return "flac";
    case TakeFormat::Opus:
      return "opus";
    case TakeFormat::Wav:
      break;
  }
  return "wav";
}

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

}  // namespace

std::string NameFormatMismatch(const std::string& path, TakeFormat format) {
  // The last component's: a folder's dot says nothing of the file. Both separators count,
  // since a Windows path may use either.
  const size_t slash = path.find_last_of("/\\");
  const size_t name = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < name || dot + 1 == path.size()) {
    return std::string();
  }
  const std::string extension = path.substr(dot + 1);
  const std::string lower = LowerAscii(extension);
  for (const KnownExtension& known : kKnownExtensions) {
    if (lower == known.extension) {
      if (known.format == format) {
        return std::string();
      }
      return "the file's name ends in ." + extension + ", but its format is " + FormatWord(format);
    }
  }
  return std::string();
}
