// The Win32 writer against the registry of the Wine prefix, below a scratch
// key of the current user's that no other test uses.
#include "Win32RegistryWriter.h"

#include <gtest/gtest.h>

#include <string>

#include "RegistryWriterContract.h"

namespace {

std::string ScratchKey(const char* name) {
  return "Software\\vq-writer-test-" + std::to_string(GetCurrentProcessId()) + "-" + name;
}

TEST(Win32RegistryWriterTest, KeepsTheWriterContract) {
  CWin32RegistryWriter reg;
  CheckRegistryWriterContract(reg, ScratchKey("contract"));
}

TEST(Win32RegistryWriterTest, PerUserClassesRoot) {
  CWin32RegistryWriter reg;
  ASSERT_EQ(reg.OpenPerUser(), ERROR_SUCCESS);
  const std::string key = ScratchKey("classes");
  ASSERT_EQ(reg.CreateKey(RegRoot::ClassesRoot, key), ERROR_SUCCESS);
  ASSERT_EQ(reg.SetString(RegRoot::ClassesRoot, key, "", "per user"), ERROR_SUCCESS);
  // The classes root is HKCU\Software\Classes.
  wchar_t data[32] = {};
  DWORD size = sizeof(data);
  std::wstring path = L"Software\\Classes\\";
  path.append(key.begin(), key.end());
  EXPECT_EQ(
      RegGetValueW(HKEY_CURRENT_USER, path.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, data, &size),
      ERROR_SUCCESS);
  EXPECT_STREQ(data, L"per user");
  EXPECT_EQ(reg.DeleteKey(RegRoot::ClassesRoot, key), ERROR_SUCCESS);
}

TEST(Win32RegistryWriterTest, NonAsciiNamesAndData) {
  CWin32RegistryWriter reg;
  const std::string key = ScratchKey("unicode") +
                          "\\Gr\xc3\xbc\xc3\x9f"
                          "e";  // "Grüße"
  ASSERT_EQ(reg.CreateKey(RegRoot::CurrentUser, key), ERROR_SUCCESS);
  EXPECT_EQ(reg.SetString(RegRoot::CurrentUser, key, "", "\xe2\x82\xac"), ERROR_SUCCESS);  // "€"
  EXPECT_EQ(reg.SetString(RegRoot::CurrentUser, key, "", "\xff"), ERROR_NO_UNICODE_TRANSLATION);
  EXPECT_EQ(reg.DeleteKey(RegRoot::CurrentUser, ScratchKey("unicode")), ERROR_SUCCESS);
}

}  // namespace
