// Registers the built type library (copied beside the test executable) in
// this process's registry view, and removes the registration again. The
// objects load it through the registration, as they do in a host. The tests
// hold ctest's vq_registry lock while they change the registration.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <string>

#include "ObjectCreators.h"
#include "doZororaviv.h"

namespace object_test {

inline std::wstring TypeLibPath() {
  wchar_t module[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::wstring path(module);
  const size_t slash = path.find_last_of(L"\\/");
  path.resize(slash == std::wstring::npos ? 0 : slash + 1);
  return path + L"doZororaviv.tlb";
}

inline SYSKIND ThisSystem() {
  return sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
}

inline HRESULT RegisterBuiltTypeLib() {
  const std::wstring path = TypeLibPath();
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib);
  if (FAILED(hr)) return hr;
  hr = RegisterTypeLib(lib, const_cast<wchar_t*>(path.c_str()), nullptr);
  lib->Release();
  return hr;
}

// Removes the registration and what the objects cached from it.
inline void UnregisterBuiltTypeLib() {
  UnRegisterTypeLib(LIBID_DOZororaviv, 1, 0, LOCALE_NEUTRAL, ThisSystem());
  ReleaseCachedTypeInfo();
}

// What the platform says when the library is looked up through the
// registration; TYPE_E_LIBNOTREGISTERED when it is not registered.
inline HRESULT LookUpRegisteredTypeLib() {
  ITypeLib* lib = nullptr;
  const HRESULT hr = LoadRegTypeLib(LIBID_DOZororaviv, 1, 0, LOCALE_USER_DEFAULT, &lib);
  if (lib) lib->Release();
  return hr;
}

// A registration found when the tests start (the server registered by other
// tests in the same prefix) is put back when they end.
class RegistrationKeeper : public ::testing::Environment {
 public:
  void SetUp() override {
    BSTR path = nullptr;
    if (SUCCEEDED(QueryPathOfRegTypeLib(LIBID_DOZororaviv, 1, 0, LOCALE_NEUTRAL, &path)) && path) {
      previous.assign(path, SysStringLen(path));
      while (!previous.empty() && previous.back() == L'\0') previous.pop_back();
    }
    SysFreeString(path);
  }
  void TearDown() override {
    UnregisterBuiltTypeLib();
    if (previous.empty()) return;
    ITypeLib* lib = nullptr;
    if (SUCCEEDED(LoadTypeLibEx(previous.c_str(), REGKIND_REGISTER, &lib))) lib->Release();
  }

 private:
  std::wstring previous;
};
inline ::testing::Environment* const kRegistrationKeeper =
    ::testing::AddGlobalTestEnvironment(new RegistrationKeeper);

// A suite that runs with the library registered.
class RegisteredTypeLib : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    UnregisterBuiltTypeLib();
    ASSERT_EQ(RegisterBuiltTypeLib(), S_OK);
    ASSERT_EQ(LookUpRegisteredTypeLib(), S_OK);
  }
  static void TearDownTestSuite() { UnregisterBuiltTypeLib(); }

 protected:
  void SetUp() override { ASSERT_EQ(GetModuleLock().GetLockCount(), 0); }
  void TearDown() override { EXPECT_EQ(GetModuleLock().GetLockCount(), 0); }
};

}  // namespace object_test
