// doZororavivReader.dll as a host loads it: its class object, unloading, and
// the version resource, which is the product's.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "doZororavivReader.h"
#include "vqVersion.h"

namespace {

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();

std::wstring ReaderPath() {
  wchar_t buffer[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"VQ_READER_DLL", buffer, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

class ReaderModule : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    path = ReaderPath();
    ASSERT_FALSE(path.empty()) << "VQ_READER_DLL is not set";
    module = LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr);
    getClassObject = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    canUnloadNow = reinterpret_cast<CanUnloadNowFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
    ASSERT_TRUE(getClassObject && canUnloadNow);
  }
  void TearDown() override {
    if (module) FreeLibrary(module);
    CoUninitialize();
  }

  std::wstring path;
  HMODULE module = nullptr;
  GetClassObjectFn getClassObject = nullptr;
  CanUnloadNowFn canUnloadNow = nullptr;
};

TEST_F(ReaderModule, OneClassObjectWhichKeepsTheModuleWhileHeld) {
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(getClassObject(CLSID_NULL, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(getClassObject(CLSID_CVQArrayReader, IID_IClassFactory, nullptr), E_POINTER);
  IClassFactory* first = nullptr;
  IClassFactory* second = nullptr;
  ASSERT_EQ(
      getClassObject(CLSID_CVQArrayReader, IID_IClassFactory, reinterpret_cast<void**>(&first)),
      S_OK);
  ASSERT_EQ(
      getClassObject(CLSID_CVQArrayReader, IID_IClassFactory, reinterpret_cast<void**>(&second)),
      S_OK);
  EXPECT_EQ(first, second);
  EXPECT_EQ(canUnloadNow(), S_FALSE);
  IVQArrayReader* reader = nullptr;
  ASSERT_EQ(first->CreateInstance(nullptr, IID_IVQArrayReader, reinterpret_cast<void**>(&reader)),
            S_OK);
  first->Release();
  second->Release();
  EXPECT_EQ(canUnloadNow(), S_FALSE) << "an object lives";
  LONG type = 0;
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(reader->VarType(v, &type), S_OK);
  EXPECT_EQ(type, VT_EMPTY);
  reader->Release();
  EXPECT_EQ(canUnloadNow(), S_OK);
}

TEST_F(ReaderModule, VersionIsTheProducts) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::string block(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, &block[0]));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS,
            static_cast<DWORD>((VQ_VERSION_MAJOR << 16) | VQ_VERSION_MINOR));
  EXPECT_EQ(fixed->dwFileVersionLS,
            static_cast<DWORD>((VQ_VERSION_PATCH << 16) | VQ_VERSION_TWEAK));
  wchar_t* text = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\FileVersion",
                             reinterpret_cast<void**>(&text), &length));
  EXPECT_EQ(std::wstring(text), std::wstring(L"" VQ_VERSION_STRING));
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\ProductName",
                             reinterpret_cast<void**>(&text), &length));
  EXPECT_STREQ(text, L"doZororaviv");
}

}  // namespace
