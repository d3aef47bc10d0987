#include "recorder/platform.h"

void IgnoreBrokenPipe() {}

int BeginQuietDeviceOpen() {
  return -1;
}

void EndQuietDeviceOpen(int) {}
