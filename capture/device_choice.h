#pragma once

#include <string>
#include <vector>

// One capture device as the parent sees it.
struct CaptureDeviceEntry {
  std::string id;    // what the back-end opens it by, stable across runs (UTF-8)
  std::string name;  // the system's name for it (UTF-8, as the system gives it)
  bool isDefault;
};

// The index of the device that `request` names: the first whose id is exactly `request`,
// else the first whose name is; -1 when none does.
int FindRequestedDevice(const std::vector<CaptureDeviceEntry>& devices, const std::string& request);

// Leaves at most one device marked as the default: the first one marked keeps it.
void KeepOneDefault(std::vector<CaptureDeviceEntry>& devices);
