// The recorder's resources as Windows reads them: the version strings that file properties,
// Task Manager and the microphone privacy page show, and the manifest's settings through the
// system's own activation-context parser, which ignores a setting in a wrong namespace silently.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "orlenda_version.h"

namespace {

// The recorder executable, found from this test executable's own folder.
std::wstring RecorderPath() {
  std::vector<wchar_t> own(32768);
  const DWORD length = GetModuleFileNameW(nullptr, own.data(), static_cast<DWORD>(own.size()));
  std::wstring path(own.data(), length);
  path.erase(path.find_last_of(L"\\/") + 1);
  return path + L"" ORLENDA_RECORDER_FROM_TESTS;
}

class RecorderVersion : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring path = RecorderPath();
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &unused);
    ASSERT_NE(size, 0u) << "no version resource; error " << GetLastError();
    info_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info_.data()));
  }

  // A value of the US English, UTF-16 string block, or null where it has none.
  const wchar_t* String(const wchar_t* name) {
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info_.data(), key.c_str(), &value, &length) || length == 0) {
      return nullptr;
    }
    return static_cast<const wchar_t*>(value);
  }

  std::vector<unsigned char> info_;
};

TEST_F(RecorderVersion, StringsNameTheProgramAndItsVersion) {
  const struct {
    const wchar_t* name;
    const wchar_t* value;
  } cases[] = {
      {L"FileDescription", L"Orlenda recorder"},       {L"ProductName", L"Orlenda recorder"},
      {L"OriginalFilename", L"orlenda-recorder.exe"},  {L"FileVersion", L"" ORLENDA_VERSION_STRING},
      {L"ProductVersion", L"" ORLENDA_VERSION_STRING},
  };
  for (const auto& c : cases) {
    const wchar_t* value = String(c.name);
    ASSERT_NE(value, nullptr) << ::testing::PrintToString(std::wstring(c.name)) << " is missing";
    EXPECT_EQ(std::wstring(value), c.value);
  }
  EXPECT_EQ(String(L"CompanyName"), nullptr) << "no company to name";
}

TEST_F(RecorderVersion, TheTranslationPointsAtTheStringBlock) {
  // What file properties look the strings up by: US English (0x0409), UTF-16 (1200).
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info_.data(), L"\\VarFileInfo\\Translation", &value, &length));
  ASSERT_EQ(length, 4u);
  const WORD* translation = static_cast<const WORD*>(value);
  EXPECT_EQ(translation[0], 0x0409);
  EXPECT_EQ(translation[1], 1200);
}

TEST_F(RecorderVersion, FixedVersionIsTheProjectVersion) {
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info_.data(), L"\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const VS_FIXEDFILEINFO* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  const DWORD high = MAKELONG(ORLENDA_VERSION_MINOR, ORLENDA_VERSION_MAJOR);
  const DWORD low = MAKELONG(0, ORLENDA_VERSION_PATCH);
  EXPECT_EQ(fixed->dwFileVersionMS, high);
  EXPECT_EQ(fixed->dwFileVersionLS, low);
  EXPECT_EQ(fixed->dwProductVersionMS, high);
  EXPECT_EQ(fixed->dwProductVersionLS, low);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed->dwFileFlags & VS_FF_DEBUG, 0u);
}

// The activation context that Windows makes from the recorder's embedded manifest.
class RecorderManifest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring path = RecorderPath();
    ACTCTXW request = {};
    request.cbSize = sizeof(request);
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path.c_str();
    request.lpResourceName = CREATEPROCESS_MANIFEST_RESOURCE_ID;
    context_ = CreateActCtxW(&request);
    ASSERT_NE(context_, INVALID_HANDLE_VALUE) << "no manifest; error " << GetLastError();
  }

  void TearDown() override {
    if (context_ != INVALID_HANDLE_VALUE) {
      ReleaseActCtx(context_);
    }
  }

  std::wstring Setting(const wchar_t* space, const wchar_t* name) {
    wchar_t value[256] = {};
    SIZE_T written = 0;
    if (!QueryActCtxSettingsW(0, context_, space, name, value, 256, &written)) {
      return L"(none)";
    }
    return value;
  }

  HANDLE context_ = INVALID_HANDLE_VALUE;
};

const wchar_t kSettings2005[] = L"http://schemas.microsoft.com/SMI/2005/WindowsSettings";
const wchar_t kSettings2016[] = L"http://schemas.microsoft.com/SMI/2016/WindowsSettings";

TEST_F(RecorderManifest, DeclaresPerMonitorDpiAwarenessAndLongPaths) {
  EXPECT_EQ(Setting(kSettings2016, L"dpiAwareness"), L"PerMonitorV2, PerMonitor");
  EXPECT_EQ(Setting(kSettings2005, L"dpiAware"), L"true/pm") << "Windows 10 before 1607";
  EXPECT_EQ(Setting(kSettings2016, L"longPathAware"), L"true");
}

TEST_F(RecorderManifest, RunsAsItsInvoker) {
  ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level = {};
  ASSERT_TRUE(QueryActCtxW(0, context_, nullptr, RunlevelInformationInActivationContext, &level,
                           sizeof(level), nullptr));
  EXPECT_EQ(level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
  EXPECT_EQ(level.UiAccess, 0u);
}

TEST_F(RecorderManifest, SupportsWindows10And11) {
  alignas(8) unsigned char answer[1024] = {};
  SIZE_T written = 0;
  ASSERT_TRUE(QueryActCtxW(0, context_, nullptr, CompatibilityInformationInActivationContext,
                           answer, sizeof(answer), &written));
  DWORD elements = 0;
  memcpy(&elements, answer, sizeof(elements));
  EXPECT_EQ(elements, 1u);
  // Windows 10's identifier, which Windows 11 shares. Looked for in the answer's bytes: the
  // element's layout grew a field in later SDKs (Wine answers with the newer one).
  const GUID windows10 = {
      0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}};
  const unsigned char* begin = answer;
  const unsigned char* end = answer + written;
  const unsigned char* id = reinterpret_cast<const unsigned char*>(&windows10);
  EXPECT_NE(std::search(begin, end, id, id + sizeof(windows10)), end);
}

}  // namespace
