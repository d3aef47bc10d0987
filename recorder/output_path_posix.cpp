#include "recorder/output_path.h"

#include <unistd.h>

#include <cerrno>

bool FindOutputFile(int argc, char** argv, int index, OutputPath& path) {
  path.forParent = index > 0 && index < argc ? argv[index] : "";
  return !path.forParent.empty();
}

bool OutputPathFromText(const std::string& text, OutputPath& path) {
  path.forParent = text;
  return !path.forParent.empty();
}

ma_result OpenOutputEncoder(const OutputPath& path, LiveHeaderFiles& files,
                            const ma_encoder_config& config, ma_encoder& encoder) {
  return ma_encoder_init_vfs(&files, path.forParent.c_str(), &config, &encoder);
}

int RemoveOutputFile(const OutputPath& path) {
  return unlink(path.forParent.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}
