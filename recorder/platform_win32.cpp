#include "recorder/platform.h"

void IgnoreBrokenPipe() {}

void QuietAudioClientLibraries() {}
