/*
 * Tests DeviceIdText, which renders the member of a ma_device_id that the back-end selects as
 * text, and Utf16ToUtf8, which converts a UTF-16 array that ends at a zero unit or at its count.
 */
#include "capture/device_id.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

// Clears the whole union, so any byte a test does not write is zero and a copied string is
// terminated.
ma_device_id Zeroed() {
  ma_device_id id;
  std::memset(&id, 0, sizeof id);
  return id;
}

TEST(DeviceIdText, Wasapi) {
  ma_device_id id = Zeroed();
  const char* endpoint = "{0.0.1.00000000}.{8e9c2d4b-aaaa-4b8e-9f7e-1c2d3e4f5a6b}";
  // Each ASCII character is widened into one UTF-16 unit; the zeroed remainder ends the text.
  for (size_t i = 0; endpoint[i] != '\0'; ++i) {
    id.wasapi[i] = static_cast<ma_wchar_win32>(endpoint[i]);
  }
  EXPECT_EQ(DeviceIdText(ma_backend_wasapi, id), endpoint);
}

TEST(DeviceIdText, AFullNameWithoutItsZero) {
  ma_device_id id = Zeroed();
  // No terminating zero remains, so the text must stop at the array's 256 bytes.
  std::memset(id.pulse, 'a', sizeof id.pulse);  // all 256 bytes used
  EXPECT_EQ(DeviceIdText(ma_backend_pulseaudio, id), std::string(256, 'a'));
}

TEST(DeviceIdText, Table) {
  ma_device_id pulse = Zeroed();
  std::strcpy(pulse.pulse, "alsa_input.usb-Blue_Yeti-00.analog-stereo");
  ma_device_id jack = Zeroed();
  // Numeric ids are printed in decimal, and a zero is printed as "0".
  jack.jack = 0;
  ma_device_id winmm = Zeroed();
  winmm.winmm = 3;
  ma_device_id dsound = Zeroed();
  for (int i = 0; i < 16; ++i) {
    // i * 17 gives the bytes 0x00, 0x11, ... 0xff, so the expected text is each byte as two
    // lower-case hex digits, in order.
    dsound.dsound[i] = static_cast<ma_uint8>(i * 17);
  }
  struct {
    ma_backend backend;
    const ma_device_id* id;
    const char* text;
  } cases[] = {
      {ma_backend_pulseaudio, &pulse, "alsa_input.usb-Blue_Yeti-00.analog-stereo"},
      {ma_backend_alsa, &pulse, "alsa_input.usb-Blue_Yeti-00.analog-stereo"},
      {ma_backend_jack, &jack, "0"},
      {ma_backend_winmm, &winmm, "3"},
      {ma_backend_dsound, &dsound, "00112233445566778899aabbccddeeff"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeviceIdText(c.backend, *c.id), c.text) << c.text;
  }
}

// An unpaired surrogate, high or low, and a high surrogate at the end each become the same
// three-byte sequence, and the text goes on after it.
TEST(Utf16ToUtf8, Table) {
  struct {
    std::vector<ma_uint16> units;
    const char* utf8;
    const char* why;
  } cases[] = {
      {{'M', 'i', 'c', 0, 'x'}, "Mic", "ends at the first 0"},
      {{'M', 'i', 'c'}, "Mic", "ends at the count"},
      {{0xFC}, "\xC3\xBC", "two bytes"},
      {{0x9EA6}, "\xE9\xBA\xA6", "three bytes"},
      {{0xD83C, 0xDFA4}, "\xF0\x9F\x8E\xA4", "a surrogate pair"},
      {{0xD83C, 'x'}, "\xEF\xBF\xBDx", "an unpaired high surrogate"},
      {{0xDFA4}, "\xEF\xBF\xBD", "a lone low surrogate"},
      {{0xD83C}, "\xEF\xBF\xBD", "a high surrogate at the end"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16ToUtf8(c.units.data(), c.units.size()), c.utf8) << c.why;
  }
}

}  // namespace
