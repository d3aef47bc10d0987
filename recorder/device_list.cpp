#include "recorder/device_list.h"

int ListCaptureDevices() {
  return 0;
}
