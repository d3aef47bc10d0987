/*
 * Tests choosing a capture device from a request string and keeping a single default mark. The
 * request is matched exactly, against every id first and only then against names, with the first
 * match winning and -1 for no match.
 */
#include "capture/device_choice.h"

#include <gtest/gtest.h>

namespace {

// The list holds two devices that share a name and a device whose id equals another device's name.
const std::vector<CaptureDeviceEntry> kDevices = {
    {"alsa_input.usb-headset", "Headset Microphone", false},
    {"mic.monitor", "Monitor of Null Output", true},
    {"mic2.monitor", "Monitor of Null Output", false},  // the same name as the one before
    {"Headset Microphone", "Desk Microphone", false},   // an id that is another one's name
};

// "Headset Microphone" is device 0's name and device 3's id; the expected 3 shows that ids are
// searched before names.
TEST(FindRequestedDevice, Table) {
  struct {
    const char* request;
    int index;
    const char* why;
  } cases[] = {
      {"mic2.monitor", 2, "by id"},
      {"Desk Microphone", 3, "by name"},
      {"Monitor of Null Output", 1, "a shared name: the first of them"},
      {"Headset Microphone", 3, "an id beats a name"},
      {"mic2.monitor ", -1, "exact: no trimming"},
      {"MIC2.MONITOR", -1, "exact: case matters"},
      {"mic", -1, "exact: no prefix match"},
      {"", -1, "empty"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindRequestedDevice(kDevices, c.request), c.index) << c.why;
  }
}

TEST(FindRequestedDevice, NoDevices) {
  EXPECT_EQ(FindRequestedDevice({}, "mic.monitor"), -1);
}

// KeepOneDefault keeps the first isDefault mark, clears every later one, and sets none when none
// is marked.
TEST(KeepOneDefault, Table) {
  struct {
    std::vector<bool> marked;
    std::vector<bool> kept;
    const char* why;
  } cases[] = {
      {{false, true, false}, {false, true, false}, "one stays"},
      {{true, true, true}, {true, false, false}, "the first of several"},
      {{false, false}, {false, false}, "none is not made up"},
      {{}, {}, "no devices"},
  };
  for (const auto& c : cases) {
    std::vector<CaptureDeviceEntry> devices;
    for (bool marked : c.marked) {
      // Every entry gets the same id and name, so only the marks differ.
      devices.push_back({"id", "name", marked});
    }
    KeepOneDefault(devices);
    std::vector<bool> kept;
    for (const CaptureDeviceEntry& device : devices) {
      kept.push_back(device.isDefault);
    }
    EXPECT_EQ(kept, c.kept) << c.why;
  }
}

}  // namespace
