// The resources doZororaviv.dll carries: the AppID script byte for byte, the
// type library as TYPELIB 1 in US English, the version texts and the string
// table with the project name.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "AppIdScript.h"
#include "RegistryDump.h"
#include "ServerModule.h"
#include "vqVersion.h"

namespace {

class ResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = PathFromEnvironment(L"VQ_SERVER_DLL");
    ASSERT_FALSE(path_.empty()) << "VQ_SERVER_DLL is not set";
    module_ = LoadLibraryExW(path_.c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }

  std::string Resource(const wchar_t* type, int id, WORD language) {
    HRSRC found = FindResourceExW(module_, type, MAKEINTRESOURCEW(id), language);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(module_, found);
    const char* bytes = static_cast<const char*>(LockResource(loaded));
    return bytes ? std::string(bytes, SizeofResource(module_, found)) : std::string();
  }

  // The version resource as GetFileVersionInfoW reads it; empty on failure.
  std::string VersionBlock() {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path_.c_str(), &handle);
    std::string block(size, '\0');
    if (size == 0 || !GetFileVersionInfoW(path_.c_str(), 0, size, &block[0])) return {};
    return block;
  }
  static const wchar_t* Text(const std::string& block, const std::wstring& name) {
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring query = L"\\StringFileInfo\\040904B0\\" + name;
    return VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)
               ? value
               : nullptr;
  }
  static const VS_FIXEDFILEINFO* Fixed(const std::string& block) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    return VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ? fixed
                                                                                          : nullptr;
  }

  std::wstring path_;
  HMODULE module_ = nullptr;
};

const WORD kUsEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

TEST_F(ResourceTest, AppIdScriptIsCarriedByteForByte) {
  std::string script = Resource(L"REGISTRY", 101, kUsEnglish);
  EXPECT_EQ(script, kAppIdScript);
  // ANSI text, eleven lines, each ended by CR LF.
  size_t lines = 0;
  for (size_t i = 0; i < script.size(); ++i) {
    if (script[i] == '\n') {
      ++lines;
      EXPECT_TRUE(i > 0 && script[i - 1] == '\r');
    }
  }
  EXPECT_EQ(lines, 11u);
}

TEST_F(ResourceTest, TypeLibraryIsResourceOneInUsEnglish) {
  std::string embedded = Resource(L"TYPELIB", 1, kUsEnglish);
  ASSERT_FALSE(embedded.empty());
  std::wstring tlbPath = PathFromEnvironment(L"VQ_SERVER_TLB");
  std::ifstream in(Narrow(tlbPath), std::ios::binary);
  ASSERT_TRUE(in) << Narrow(tlbPath);
  std::string built((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(embedded, built);
  EXPECT_EQ(embedded.compare(0, 4, "MSFT"), 0);
}

TEST_F(ResourceTest, VersionTexts) {
  const std::string block = VersionBlock();
  ASSERT_FALSE(block.empty());
  const struct {
    const wchar_t* name;
    const wchar_t* text;
  } expected[] = {
      {L"FileDescription", L"DOZororaviv"},
      {L"InternalName", L"DOZororaviv.dll"},
      {L"OriginalFilename", L"DOZororaviv.dll"},
      {L"ProductName", L"doZororaviv"},
  };
  for (const auto& e : expected) {
    const wchar_t* value = Text(block, e.name);
    ASSERT_NE(value, nullptr) << Narrow(e.name);
    EXPECT_STREQ(value, e.text);
  }
  const VS_FIXEDFILEINFO* fixed = Fixed(block);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
}

// One version for the product: the resource's numbers and texts are the
// project's.
TEST_F(ResourceTest, VersionIsTheProducts) {
  const std::string block = VersionBlock();
  const VS_FIXEDFILEINFO* fixed = Fixed(block);
  ASSERT_NE(fixed, nullptr);
  const DWORD high = (VQ_VERSION_MAJOR << 16) | VQ_VERSION_MINOR;
  const DWORD low = (VQ_VERSION_PATCH << 16) | VQ_VERSION_TWEAK;
  EXPECT_EQ(fixed->dwFileVersionMS, high);
  EXPECT_EQ(fixed->dwFileVersionLS, low);
  EXPECT_EQ(fixed->dwProductVersionMS, high);
  EXPECT_EQ(fixed->dwProductVersionLS, low);
  for (const wchar_t* name : {L"FileVersion", L"ProductVersion"}) {
    const wchar_t* value = Text(block, name);
    ASSERT_NE(value, nullptr) << Narrow(name);
    EXPECT_EQ(Narrow(value), VQ_VERSION_STRING) << Narrow(name);
  }
}

TEST_F(ResourceTest, StringTableNamesTheProject) {
  wchar_t text[64] = {};
  ASSERT_GT(LoadStringW(module_, 100, text, 64), 0);
  EXPECT_STREQ(text, L"doZororaviv");
}

}  // namespace
