/*
 * DeviceListJson writes the id, name and default flag; DeviceJson writes only the id and name. In
 * both, quotes and tabs are escaped as \" and \t, and UTF-8 bytes pass through unchanged.
 */
#include "recorder/device_json.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceJson, Table) {
  struct {
    CaptureDeviceEntry device;
    const char* list;
    const char* message;
  } cases[] = {
      {{"mic.monitor", "Monitor of Null Output", true},
       "{\"id\": \"mic.monitor\", \"name\": \"Monitor of Null Output\", \"default\": true}",
       "{\"id\": \"mic.monitor\", \"name\": \"Monitor of Null Output\"}"},
      {{"{0.0.1.00000000}.{5}", "Mic \"USB\"\t\xC3\xBC", false},
       "{\"id\": \"{0.0.1.00000000}.{5}\", \"name\": \"Mic \\\"USB\\\"\\t\xC3\xBC\", "
       "\"default\": false}",
       "{\"id\": \"{0.0.1.00000000}.{5}\", \"name\": \"Mic \\\"USB\\\"\\t\xC3\xBC\"}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeviceListJson(c.device), c.list);
    EXPECT_EQ(DeviceJson(c.device), c.message);
  }
}

}  // namespace
