// DllRegisterServer, DllUnregisterServer and DllInstall of doZororaviv.dll
// against the registry of this architecture's view of the Wine prefix, read
// back through the registry API and compared with tables written here; then
// the registered server as clients reach it: by ProgID and through the
// registered type library. Each test starts from a clean registration state
// and leaves one behind.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Lcg.h"
#include "MultithreadedApartment.h"
#include "RegistryDump.h"
#include "ServerModule.h"
#include "doZororaviv.h"

namespace {

using Lines = std::vector<std::string>;

#ifdef _WIN64
constexpr SYSKIND kSysKind = SYS_WIN64;
const char* const kPlatform = "win64";
#else
constexpr SYSKIND kSysKind = SYS_WIN32;
const char* const kPlatform = "win32";
#endif

std::string GuidString(const GUID& guid) {
  wchar_t text[40];
  StringFromGUID2(guid, text, 40);
  return Narrow(text);
}

struct ClassRow {
  const CLSID* clsid;
  const IID* iid;
  const char* progId;
  const char* versionIndependentProgId;
  const char* friendlyName;
};

const ClassRow kRows[] = {
    {&CLSID_CVQAbitraryResampler, &IID_IVQAbitraryResampler, "DOZororaviv.VQAbitraryResampler.1",
     "DOZororaviv.VQAbitraryResampler", "CVQAbitraryResampler Object"},
    {&CLSID_CVQInterpolate, &IID_IVQInterpolate, "DOZororaviv.VQInterpolate.1",
     "DOZororaviv.VQInterpolate", "CVQInterpolate Object"},
    {&CLSID_CUpSampler, &IID_IUpSampler, "DOZororaviv.UpSampler.1", "DOZororaviv.UpSampler",
     "CUpSampler Object"},
};

const std::string kAppId = GuidString(LIBID_DOZororaviv);
const std::string kLibId = GuidString(LIBID_DOZororaviv);

Lines ExpectedProgId(const std::string& root, const ClassRow& row) {
  const std::string p = root + "\\" + row.progId;
  const std::string f = row.friendlyName;
  return {p, p + " [] = " + f, p + "\\CLSID", p + "\\CLSID [] = " + GuidString(*row.clsid)};
}

Lines ExpectedVersionIndependentProgId(const std::string& root, const ClassRow& row) {
  const std::string v = root + "\\" + row.versionIndependentProgId;
  return {v,
          v + " [] = " + row.friendlyName,
          v + "\\CLSID",
          v + "\\CLSID [] = " + GuidString(*row.clsid),
          v + "\\CurVer",
          v + "\\CurVer [] = " + row.progId};
}

Lines ExpectedClsid(const std::string& root, const ClassRow& row, const std::string& modulePath) {
  const std::string c = root + "\\CLSID\\" + GuidString(*row.clsid);
  return {
      c,
      c + " [] = " + row.friendlyName,
      c + " [AppID] = " + kAppId,
      c + "\\InprocServer32",
      c + "\\InprocServer32 [] = " + modulePath,
      c + "\\InprocServer32 [ThreadingModel] = apartment",
      c + "\\ProgID",
      c + "\\ProgID [] = " + row.progId,
      c + "\\Programmable",
      c + "\\TypeLib",
      c + "\\TypeLib [] = " + kLibId,
      c + "\\VersionIndependentProgID",
      c + "\\VersionIndependentProgID [] = " + row.versionIndependentProgId,
  };
}

Lines ExpectedAppIdKey(const std::string& root) {
  return {root + "\\AppID\\" + kAppId, root + "\\AppID\\" + kAppId + " [] = DOZororaviv"};
}

Lines ExpectedAppIdDll(const std::string& root) {
  return {root + "\\AppID\\DOZororaviv.DLL", root + "\\AppID\\DOZororaviv.DLL [AppID] = " + kAppId};
}

// Everything registration touches, for before-and-after comparisons.
Lines Snapshot() {
  Lines all;
  auto add = [&](const std::string& path) {
    Lines part = DumpKey(HKEY_CLASSES_ROOT, "HKCR", path);
    all.push_back("== " + path);
    all.insert(all.end(), part.begin(), part.end());
  };
  for (const ClassRow& row : kRows) {
    add(row.progId);
    add(row.versionIndependentProgId);
    add("CLSID\\" + GuidString(*row.clsid));
    add("Interface\\" + GuidString(*row.iid));
  }
  add("Interface\\" + GuidString(DIID__IVQAbitraryResamplerEvents));
  add("AppID");
  add("TypeLib\\" + kLibId);
  return all;
}

// CLSID\{C} of the other registry view, with its subkeys.
void DeleteOtherViewClass(const CLSID& clsid) {
  HKEY classes = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ | KEY_WRITE | kOtherView, &classes) !=
      ERROR_SUCCESS)
    return;
  RegDeleteTreeW(classes, Widen(GuidString(clsid)).c_str());
  RegCloseKey(classes);
}

bool TypeLibRegistered() {
  ITypeLib* lib = nullptr;
  if (FAILED(LoadRegTypeLib(LIBID_DOZororaviv, 1, 0, 0, &lib))) return false;
  lib->Release();
  return true;
}

class RegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    path_ = PathFromEnvironment(L"VQ_SERVER_DLL");
    ASSERT_FALSE(path_.empty()) << "VQ_SERVER_DLL is not set";
    module_ = std::make_unique<CServerModule>(path_);
    ASSERT_TRUE(module_->Loaded());
    wchar_t loaded[MAX_PATH];
    DWORD n = GetModuleFileNameW(module_->Handle(), loaded, MAX_PATH);
    modulePath_ = Narrow(std::wstring(loaded, n));
    // A clean start: no registration of ours in the other view (a test that
    // stopped half-way may have left one), and a full registration and
    // removal, whatever came before.
    for (const ClassRow& row : kRows) DeleteOtherViewClass(*row.clsid);
    ASSERT_EQ(module_->registerServer(), S_OK);
    ASSERT_EQ(module_->unregisterServer(), S_OK);
  }
  void TearDown() override {
    // Nothing else uses this prefix's registration: leave none behind.
    if (module_ && module_->Loaded()) {
      EXPECT_EQ(module_->registerServer(), S_OK);
      EXPECT_EQ(module_->unregisterServer(), S_OK);
    }
    module_.reset();
    CoUninitialize();
  }

  void ExpectClassEntries(HKEY root, const std::string& label, const std::string& prefix) {
    for (const ClassRow& row : kRows) {
      EXPECT_EQ(DumpKey(root, label, prefix + row.progId),
                ExpectedProgId(label + prefix0(prefix), row));
      EXPECT_EQ(DumpKey(root, label, prefix + row.versionIndependentProgId),
                ExpectedVersionIndependentProgId(label + prefix0(prefix), row));
      EXPECT_EQ(DumpKey(root, label, prefix + "CLSID\\" + GuidString(*row.clsid)),
                ExpectedClsid(label + prefix0(prefix), row, modulePath_));
    }
    EXPECT_EQ(DumpKey(root, label, prefix + "AppID\\" + kAppId),
              ExpectedAppIdKey(label + prefix0(prefix)));
    EXPECT_EQ(DumpKey(root, label, prefix + "AppID\\DOZororaviv.DLL"),
              ExpectedAppIdDll(label + prefix0(prefix)));
  }
  // "Software\Classes\" -> "\Software\Classes" for labels.
  static std::string prefix0(const std::string& prefix) {
    return prefix.empty() ? "" : "\\" + prefix.substr(0, prefix.size() - 1);
  }

  void ExpectNoClassEntries(HKEY root, const std::string& prefix) {
    for (const ClassRow& row : kRows) {
      EXPECT_FALSE(KeyExists(root, prefix + row.progId)) << row.progId;
      EXPECT_FALSE(KeyExists(root, prefix + row.versionIndependentProgId)) << row.progId;
      EXPECT_FALSE(KeyExists(root, prefix + "CLSID\\" + GuidString(*row.clsid))) << row.progId;
    }
  }

  std::wstring path_;
  std::string modulePath_;
  std::unique_ptr<CServerModule> module_;
};

TEST_F(RegistrationTest, RegisterWritesTheTables) {
  ASSERT_EQ(module_->registerServer(), S_OK);
  ExpectClassEntries(HKEY_CLASSES_ROOT, "HKCR", "");

  // The type library, registered by the platform under the module's path.
  ITypeLib* lib = nullptr;
  ASSERT_EQ(LoadTypeLib(Widen(modulePath_).c_str(), &lib), S_OK);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  char flags[16];
  wsprintfA(flags, "%X", attr->wLibFlags);
  lib->ReleaseTLibAttr(attr);
  lib->Release();
  const std::string t = "HKCR\\TypeLib\\" + kLibId;
  EXPECT_EQ(
      DumpKey(HKEY_CLASSES_ROOT, "HKCR", "TypeLib\\" + kLibId),
      (Lines{t, t + "\\1.0", t + "\\1.0 [] = DOZororaviv 1.0 Type Library", t + "\\1.0\\0",
             t + "\\1.0\\0\\" + kPlatform, t + "\\1.0\\0\\" + kPlatform + " [] = " + modulePath_,
             t + "\\1.0\\FLAGS", t + "\\1.0\\FLAGS [] = " + flags, t + "\\1.0\\HELPDIR",
             t + "\\1.0\\HELPDIR [] = "}));

  struct InterfaceRow {
    const IID* iid;
    const char* name;
    const char* proxy;
  };
  // The platform's automation marshalers: PSOAInterface for dual interfaces,
  // PSDispatch for dispinterfaces.
  const InterfaceRow interfaces[] = {
      {&IID_IVQAbitraryResampler, "IVQAbitraryResampler", "{00020424-0000-0000-C000-000000000046}"},
      {&IID_IVQInterpolate, "IVQInterpolate", "{00020424-0000-0000-C000-000000000046}"},
      {&IID_IUpSampler, "IUpSampler", "{00020424-0000-0000-C000-000000000046}"},
      {&DIID__IVQAbitraryResamplerEvents, "_IVQAbitraryResamplerEvents",
       "{00020420-0000-0000-C000-000000000046}"},
  };
  for (const InterfaceRow& row : interfaces) {
    const std::string i = "HKCR\\Interface\\" + GuidString(*row.iid);
    EXPECT_EQ(DumpKey(HKEY_CLASSES_ROOT, "HKCR", "Interface\\" + GuidString(*row.iid)),
              (Lines{i, i + " [] = " + row.name, i + "\\ProxyStubClsid",
                     i + "\\ProxyStubClsid [] = " + row.proxy, i + "\\ProxyStubClsid32",
                     i + "\\ProxyStubClsid32 [] = " + row.proxy, i + "\\TypeLib",
                     i + "\\TypeLib [] = " + kLibId, i + "\\TypeLib [Version] = 1.0"}));
  }
}

TEST_F(RegistrationTest, RegisteringTwiceLeavesOneRegistration) {
  ASSERT_EQ(module_->registerServer(), S_OK);
  Lines once = Snapshot();
  const std::string c = "CLSID\\" + GuidString(CLSID_CVQInterpolate);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, Widen(c + "\\AddedByHand\\Deeper").c_str(), 0,
                            nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, Widen(c + "\\Programmable\\AddedByHand").c_str(), 0,
                            nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_NE(Snapshot(), once);
  ASSERT_EQ(module_->registerServer(), S_OK);
  EXPECT_EQ(Snapshot(), once);
  ExpectClassEntries(HKEY_CLASSES_ROOT, "HKCR", "");
}

TEST_F(RegistrationTest, UnregisterRemovesTheEntries) {
  ASSERT_EQ(module_->registerServer(), S_OK);
  ASSERT_TRUE(TypeLibRegistered());
  ASSERT_EQ(module_->unregisterServer(), S_OK);
  ExpectNoClassEntries(HKEY_CLASSES_ROOT, "");
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "CLSID"));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "AppID"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "AppID\\" + kAppId));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "AppID\\DOZororaviv.DLL"));
  EXPECT_FALSE(TypeLibRegistered());
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "TypeLib\\" + kLibId));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Interface\\" + GuidString(IID_IVQAbitraryResampler)));
}

TEST_F(RegistrationTest, RemovalWithNothingRegisteredSucceedsAndChangesNothing) {
  Lines before = Snapshot();
  EXPECT_EQ(module_->unregisterServer(), S_OK);
  EXPECT_EQ(module_->unregisterServer(), S_OK);
  EXPECT_EQ(Snapshot(), before);
}

// The type library unregistered by other means: removal passes over its
// absent entries and removes the rest, the AppID entries included.
TEST_F(RegistrationTest, RemovalAfterTheTypeLibraryWentRemovesTheRest) {
  ASSERT_EQ(module_->registerServer(), S_OK);
  ASSERT_EQ(UnRegisterTypeLib(LIBID_DOZororaviv, 1, 0, 0, kSysKind), S_OK);
  EXPECT_EQ(module_->unregisterServer(), S_OK);
  ExpectNoClassEntries(HKEY_CLASSES_ROOT, "");
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "AppID\\" + kAppId));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "AppID\\DOZororaviv.DLL"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "TypeLib\\" + kLibId));
}

// A volatile ProgID key refuses a lasting subkey: the registry's error ends
// registration as a Win32 HRESULT, and what was written before stays.
TEST_F(RegistrationTest, RegistryFailureEndsRegistrationWithItsWin32Code) {
  const ClassRow& last = kRows[2];
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, Widen(last.progId).c_str(), 0, nullptr,
                            REG_OPTION_VOLATILE, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(module_->registerServer(), HRESULT_FROM_WIN32(ERROR_CHILD_MUST_BE_VOLATILE));

  EXPECT_EQ(DumpKey(HKEY_CLASSES_ROOT, "HKCR", "AppID\\" + kAppId), ExpectedAppIdKey("HKCR"));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(DumpKey(HKEY_CLASSES_ROOT, "HKCR", kRows[i].progId),
              ExpectedProgId("HKCR", kRows[i]));
    EXPECT_EQ(DumpKey(HKEY_CLASSES_ROOT, "HKCR", "CLSID\\" + GuidString(*kRows[i].clsid)),
              ExpectedClsid("HKCR", kRows[i], modulePath_));
  }
  const std::string p = std::string("HKCR\\") + last.progId;
  EXPECT_EQ(DumpKey(HKEY_CLASSES_ROOT, "HKCR", last.progId),
            (Lines{p, p + " [] = " + last.friendlyName}));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, last.versionIndependentProgId));
  EXPECT_FALSE(TypeLibRegistered());
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, Widen(last.progId).c_str()), ERROR_SUCCESS);
}

TEST_F(RegistrationTest, HundredRoundsLeaveTheRegistryAsBefore) {
  Lines before = Snapshot();
  for (int round = 0; round < 100; ++round) {
    ASSERT_EQ(module_->registerServer(), S_OK) << round;
    ASSERT_EQ(module_->unregisterServer(), S_OK) << round;
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(RegistrationTest, ThreadLocaleIsRestored) {
  const LCID german = MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT);
  ASSERT_TRUE(SetThreadLocale(german));
  EXPECT_EQ(module_->registerServer(), S_OK);
  EXPECT_EQ(GetThreadLocale(), german);
  EXPECT_EQ(module_->unregisterServer(), S_OK);
  EXPECT_EQ(GetThreadLocale(), german);
  EXPECT_EQ(module_->install(TRUE, L"user"), S_OK);
  EXPECT_EQ(GetThreadLocale(), german);
  EXPECT_EQ(module_->install(FALSE, L"user"), S_OK);
  EXPECT_EQ(GetThreadLocale(), german);
  SetThreadLocale(LOCALE_USER_DEFAULT);
}

// A copy of the DLL whose full path is 260 characters or more.
class CDeepCopy {
 public:
  explicit CDeepCopy(const std::wstring& source) {
    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    std::wstring dir = std::wstring(cwd) + L"\\deep-module-path";
    CreateDirectoryW(dir.c_str(), nullptr);
    dirs_.push_back(dir);
    while (dir.size() < 270) {
      dir += L"\\" + std::wstring(40, L'd');
      CreateDirectoryW(dir.c_str(), nullptr);
      dirs_.push_back(dir);
    }
    path = dir + L"\\doZororaviv.dll";
    copied = CopyFileW(source.c_str(), path.c_str(), FALSE) != FALSE;
  }
  ~CDeepCopy() {
    DeleteFileW(path.c_str());
    for (auto it = dirs_.rbegin(); it != dirs_.rend(); ++it) RemoveDirectoryW(it->c_str());
  }
  std::wstring path;
  bool copied = false;

 private:
  std::vector<std::wstring> dirs_;
};

TEST_F(RegistrationTest, ModulePathOf260CharactersIsRefusedBeforeAnyWrite) {
  CDeepCopy deep(path_);
  ASSERT_TRUE(deep.copied);
  ASSERT_GE(deep.path.size(), 260u);
  CServerModule copy(deep.path);
  ASSERT_TRUE(copy.Loaded()) << GetLastError();
  const HRESULT kInsufficientBuffer = static_cast<HRESULT>(0x8007007A);

  Lines before = Snapshot();
  const LCID german = MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT);
  ASSERT_TRUE(SetThreadLocale(german));
  EXPECT_EQ(copy.registerServer(), kInsufficientBuffer);
  EXPECT_EQ(GetThreadLocale(), german);
  SetThreadLocale(LOCALE_USER_DEFAULT);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(copy.install(TRUE, L"user"), kInsufficientBuffer);
  EXPECT_EQ(Snapshot(), before);

  ASSERT_EQ(module_->registerServer(), S_OK);
  Lines registered = Snapshot();
  EXPECT_EQ(copy.unregisterServer(), kInsufficientBuffer);
  EXPECT_EQ(Snapshot(), registered);
}

// A copy of the DLL whose TYPELIB resource holds no type library, in a folder
// of its own. (The resource is overwritten: Wine does not delete resources.)
class CCopyWithoutTypeLib {
 public:
  explicit CCopyWithoutTypeLib(const std::wstring& source) {
    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    dir_ = std::wstring(cwd) + L"\\no-typelib-resource";
    CreateDirectoryW(dir_.c_str(), nullptr);
    path = dir_ + L"\\doZororaviv.dll";
    tlbPath = dir_ + L"\\doZororaviv.tlb";
    if (!CopyFileW(source.c_str(), path.c_str(), FALSE)) return;
    HANDLE update = BeginUpdateResourceW(path.c_str(), FALSE);
    if (!update) return;
    char garbage[] = "no type library";
    BOOL replaced =
        UpdateResourceW(update, L"TYPELIB", MAKEINTRESOURCEW(1),
                        MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), garbage, sizeof garbage);
    made = EndUpdateResourceW(update, FALSE) && replaced;
  }
  ~CCopyWithoutTypeLib() {
    DeleteFileW(tlbPath.c_str());
    DeleteFileW(path.c_str());
    RemoveDirectoryW(dir_.c_str());
  }
  std::wstring path;
  std::wstring tlbPath;
  bool made = false;

 private:
  std::wstring dir_;
};

TEST_F(RegistrationTest, TypeLibraryFromTheTlbBesideTheModule) {
  CCopyWithoutTypeLib copy(path_);
  ASSERT_TRUE(copy.made);
  ITypeLib* lib = nullptr;
  ASSERT_TRUE(FAILED(LoadTypeLib(copy.path.c_str(), &lib))) << "the copy still carries its library";
  {
    CServerModule module(copy.path);
    ASSERT_TRUE(module.Loaded());
    // No library anywhere: registration stops at its last step, and the
    // entries written before stay.
    EXPECT_TRUE(FAILED(module.registerServer()));
    EXPECT_EQ(DumpKey(HKEY_CLASSES_ROOT, "HKCR", "CLSID\\" + GuidString(CLSID_CUpSampler)),
              ExpectedClsid("HKCR", kRows[2], Narrow(copy.path)));
    EXPECT_FALSE(TypeLibRegistered());
  }
  ASSERT_TRUE(
      CopyFileW(PathFromEnvironment(L"VQ_SERVER_TLB").c_str(), copy.tlbPath.c_str(), FALSE));
  {
    CServerModule module(copy.path);
    ASSERT_TRUE(module.Loaded());
    ASSERT_EQ(module.registerServer(), S_OK);
    // Registered under the file it was loaded from, so clients find it there.
    const std::string key = "TypeLib\\" + kLibId + "\\1.0\\0\\" + kPlatform;
    EXPECT_EQ(DumpKey(HKEY_CLASSES_ROOT, "HKCR", key),
              (Lines{"HKCR\\" + key, "HKCR\\" + key + " [] = " + Narrow(copy.tlbPath)}));
    EXPECT_TRUE(TypeLibRegistered());
    EXPECT_EQ(module.unregisterServer(), S_OK);
    EXPECT_FALSE(TypeLibRegistered());
  }
}

TEST_F(RegistrationTest, PerUserInstallWritesTheCurrentUsersClasses) {
  const std::string prefix = "Software\\Classes\\";
  ASSERT_EQ(module_->install(TRUE, L"user"), S_OK);
  ExpectClassEntries(HKEY_CURRENT_USER, "HKCU", prefix);
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, prefix + "TypeLib\\" + kLibId));
  // Nothing machine-wide, the type library included.
  ExpectNoClassEntries(HKEY_LOCAL_MACHINE, prefix);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, prefix + "AppID\\DOZororaviv.DLL"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, prefix + "TypeLib\\" + kLibId));

  ASSERT_EQ(module_->install(FALSE, L"user"), S_OK);
  ExpectNoClassEntries(HKEY_CURRENT_USER, prefix);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, prefix + "AppID\\" + kAppId));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, prefix + "AppID\\DOZororaviv.DLL"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, prefix + "TypeLib\\" + kLibId));
}

// The type library's entries and its interfaces' keys below a classes root,
// labelled as if the root were HKCR.
Lines TypeLibEntriesBelow(HKEY root, const std::string& prefix, REGSAM view, bool library) {
  Lines all;
  auto add = [&](const std::string& path) {
    for (std::string line : DumpKey(root, "HKCR", prefix + path, view)) {
      line.replace(0, 5 + prefix.size(), "HKCR\\");
      all.push_back(line);
    }
  };
  if (library) add("TypeLib\\" + kLibId);
  for (const GUID* iid : {&IID_IVQAbitraryResampler, &IID_IVQInterpolate, &IID_IUpSampler,
                          &DIID__IVQAbitraryResamplerEvents})
    add("Interface\\" + GuidString(*iid));
  return all;
}

// Per user, the type library gets the entries the platform's RegisterTypeLib
// writes machine-wide (Interface keys in both views), only below the user's
// classes.
TEST_F(RegistrationTest, PerUserTypeLibraryEntriesAreTheMachineWideOnes) {
  ASSERT_EQ(module_->registerServer(), S_OK);
  const Lines machine = TypeLibEntriesBelow(HKEY_CLASSES_ROOT, "", 0, true);
  const Lines machineOther = TypeLibEntriesBelow(HKEY_CLASSES_ROOT, "", kOtherView, false);
  ASSERT_FALSE(machine.empty());
  ASSERT_EQ(module_->unregisterServer(), S_OK);

  const std::string prefix = "Software\\Classes\\";
  ASSERT_EQ(module_->install(TRUE, L"user"), S_OK);
  EXPECT_EQ(TypeLibEntriesBelow(HKEY_CURRENT_USER, prefix, 0, true), machine);
  EXPECT_EQ(TypeLibEntriesBelow(HKEY_CURRENT_USER, prefix, kOtherView, false), machineOther);
  EXPECT_TRUE(TypeLibEntriesBelow(HKEY_LOCAL_MACHINE, prefix, 0, true).empty());
  ASSERT_EQ(module_->install(FALSE, L"user"), S_OK);
  EXPECT_TRUE(TypeLibEntriesBelow(HKEY_CURRENT_USER, prefix, 0, true).empty());
  EXPECT_TRUE(TypeLibEntriesBelow(HKEY_CURRENT_USER, prefix, kOtherView, false).empty());
}

// Per-user removal leaves the user's classes exactly as they were, empty
// containers included; removing again, or with nothing registered, succeeds.
TEST_F(RegistrationTest, PerUserRemovalLeavesTheUsersClassesAsTheyWere) {
  auto userClasses = [] {
    Lines all = DumpKey(HKEY_CURRENT_USER, "HKCU", "Software\\Classes");
    Lines other = DumpKey(HKEY_CURRENT_USER, "HKCU", "Software\\Classes", kOtherView);
    all.insert(all.end(), other.begin(), other.end());
    return all;
  };
  const Lines before = userClasses();
  EXPECT_EQ(module_->install(FALSE, L"user"), S_OK);
  EXPECT_EQ(userClasses(), before);
  ASSERT_EQ(module_->install(TRUE, L"user"), S_OK);
  ASSERT_NE(userClasses(), before);
  EXPECT_EQ(module_->install(FALSE, L"user"), S_OK);
  EXPECT_EQ(userClasses(), before);
  EXPECT_EQ(module_->install(FALSE, L"user"), S_OK);
  EXPECT_EQ(userClasses(), before);
}

// A registration of the same classes by another module in the other registry
// view (the other architecture's DLL) keeps what the two share: the ProgIDs
// of the classes it holds, and while it holds any of them the AppID, the type
// library's version key and its Interface keys in both views. This view's
// CLSID entries and this platform's library path go in any case.
class COtherViewRegistration {
 public:
  COtherViewRegistration(const CLSID& clsid, const std::string& module)
      : clsid_(clsid), key_("CLSID\\" + GuidString(clsid)) {
    HKEY key = nullptr;
    const std::wstring path = Widen(key_ + "\\InprocServer32");
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE | kOtherView,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
      return;
    const std::wstring data = Widen(module);
    made_ =
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(key);
  }
  ~COtherViewRegistration() { DeleteOtherViewClass(clsid_); }
  bool Made() const { return made_; }

 private:
  CLSID clsid_;
  std::string key_;
  bool made_ = false;
};

struct SharedEntries {
  Lines progIds[3];
  Lines appId;
  Lines typeLibVersion;  // without the locale key, where this platform's path is
  Lines interfaces;      // both views
};

SharedEntries ReadSharedEntries() {
  SharedEntries shared;
  for (int k = 0; k < 3; ++k) {
    shared.progIds[k] = DumpKey(HKEY_CLASSES_ROOT, "HKCR", kRows[k].progId);
    const Lines v = DumpKey(HKEY_CLASSES_ROOT, "HKCR", kRows[k].versionIndependentProgId);
    shared.progIds[k].insert(shared.progIds[k].end(), v.begin(), v.end());
  }
  shared.appId = DumpKey(HKEY_CLASSES_ROOT, "HKCR", "AppID\\" + kAppId);
  const Lines dll = DumpKey(HKEY_CLASSES_ROOT, "HKCR", "AppID\\DOZororaviv.DLL");
  shared.appId.insert(shared.appId.end(), dll.begin(), dll.end());
  const std::string locale = "TypeLib\\" + kLibId + "\\1.0\\0";
  for (const std::string& line : DumpKey(HKEY_CLASSES_ROOT, "HKCR", "TypeLib\\" + kLibId)) {
    if (line.find(locale) == std::string::npos) shared.typeLibVersion.push_back(line);
  }
  shared.interfaces = TypeLibEntriesBelow(HKEY_CLASSES_ROOT, "", 0, false);
  const Lines other = TypeLibEntriesBelow(HKEY_CLASSES_ROOT, "", kOtherView, false);
  shared.interfaces.insert(shared.interfaces.end(), other.begin(), other.end());
  return shared;
}

TEST_F(RegistrationTest, RemovalKeepsWhatTheOtherViewsRegistrationShares) {
  ASSERT_EQ(module_->registerServer(), S_OK);
  const SharedEntries registered = ReadSharedEntries();
  ASSERT_FALSE(registered.appId.empty());
  ASSERT_FALSE(registered.interfaces.empty());
  {
    // The other view holds the up-sampler only.
    COtherViewRegistration other(CLSID_CUpSampler, "C:\\elsewhere\\doZororaviv.dll");
    ASSERT_TRUE(other.Made());
    ASSERT_EQ(module_->unregisterServer(), S_OK);
    const SharedEntries left = ReadSharedEntries();
    for (int k = 0; k < 3; ++k) {
      EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "CLSID\\" + GuidString(*kRows[k].clsid)));
      EXPECT_EQ(left.progIds[k], k == 2 ? registered.progIds[k] : Lines{}) << kRows[k].progId;
    }
    EXPECT_EQ(left.appId, registered.appId);
    EXPECT_EQ(left.typeLibVersion, registered.typeLibVersion);
    EXPECT_EQ(left.interfaces, registered.interfaces);
    EXPECT_FALSE(
        KeyExists(HKEY_CLASSES_ROOT, "TypeLib\\" + kLibId + "\\1.0\\0\\" + std::string(kPlatform)));
    // The other view's registration itself is not touched.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "CLSID\\" + GuidString(CLSID_CUpSampler), kOtherView));
  }
  // With the other view empty, removal takes the shared entries too.
  Lines before = Snapshot();
  ASSERT_EQ(module_->unregisterServer(), S_OK);
  const SharedEntries gone = ReadSharedEntries();
  for (int k = 0; k < 3; ++k) EXPECT_EQ(gone.progIds[k], Lines{});
  EXPECT_EQ(gone.appId, Lines{});
  EXPECT_EQ(gone.typeLibVersion, Lines{});
  EXPECT_EQ(gone.interfaces, Lines{});
}

// Where a classes root is not split into views (Wine's per-user classes),
// the other view shows this module's own entries: they hold nothing back.
TEST_F(RegistrationTest, ThisModulesOwnEntriesSeenFromTheOtherViewDoNotCount) {
  ASSERT_EQ(module_->registerServer(), S_OK);
  COtherViewRegistration own(CLSID_CVQAbitraryResampler, modulePath_);
  ASSERT_TRUE(own.Made());
  ASSERT_EQ(module_->unregisterServer(), S_OK);
  const SharedEntries gone = ReadSharedEntries();
  EXPECT_EQ(gone.progIds[0], Lines{});
  EXPECT_EQ(gone.appId, Lines{});
  EXPECT_EQ(gone.interfaces, Lines{});
}

TEST_F(RegistrationTest, FailedPerUserInstallRemovesWhatItWrote) {
  const std::string prefix = "Software\\Classes\\";
  const std::string progId = prefix + kRows[2].progId;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Widen(progId).c_str(), 0, nullptr,
                            REG_OPTION_VOLATILE, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(module_->install(TRUE, L"user"), HRESULT_FROM_WIN32(ERROR_CHILD_MUST_BE_VOLATILE));
  ExpectNoClassEntries(HKEY_CURRENT_USER, prefix);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, prefix + "AppID\\" + kAppId));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, prefix + "AppID\\DOZororaviv.DLL"));
  EXPECT_FALSE(TypeLibRegistered());
}

TEST_F(RegistrationTest, InstallCommandLines) {
  Lines before = Snapshot();
  EXPECT_EQ(module_->install(TRUE, L"bogus"), E_INVALIDARG);
  EXPECT_EQ(module_->install(FALSE, L"machine"), E_INVALIDARG);
  EXPECT_EQ(Snapshot(), before);
  // No command line: machine-wide, as DllRegisterServer.
  ASSERT_EQ(module_->install(TRUE, nullptr), S_OK);
  ExpectClassEntries(HKEY_CLASSES_ROOT, "HKCR", "");
  ASSERT_EQ(module_->install(FALSE, L""), S_OK);
  EXPECT_EQ(Snapshot(), before);
  ASSERT_EQ(module_->install(TRUE, L"USER"), S_OK);
  ExpectClassEntries(HKEY_CURRENT_USER, "HKCU", "Software\\Classes\\");
  ASSERT_EQ(module_->install(FALSE, L"User"), S_OK);
  ExpectNoClassEntries(HKEY_CURRENT_USER, "Software\\Classes\\");
}

// An outer unknown for aggregation through CoCreateInstance.
class COuter final : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  ULONG refs = 1;
};

TEST_F(RegistrationTest, ClientsCreateEachClassByProgId) {
  ASSERT_EQ(module_->registerServer(), S_OK);
  for (const ClassRow& row : kRows) {
    for (const char* progId : {row.progId, row.versionIndependentProgId}) {
      CLSID clsid{};
      ASSERT_EQ(CLSIDFromProgID(Widen(progId).c_str(), &clsid), S_OK) << progId;
      EXPECT_TRUE(IsEqualCLSID(clsid, *row.clsid)) << progId;
      IDispatch* object = nullptr;
      ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, *row.iid,
                                 reinterpret_cast<void**>(&object)),
                S_OK)
          << progId;
      // IDispatch through the registered type library.
      OLECHAR* names[] = {const_cast<OLECHAR*>(L"DoBlock"), const_cast<OLECHAR*>(L"_DoBlock")};
      DISPID ids[2] = {};
      EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &ids[0]), S_OK)
          << progId;
      EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names + 1, 1, LOCALE_USER_DEFAULT, &ids[1]), S_OK)
          << progId;
      if (row.clsid == &CLSID_CVQAbitraryResampler) {
        EXPECT_EQ(ids[0], 4);
        EXPECT_EQ(ids[1], 6);
      }
      object->Release();
    }
  }
}

// The resampler's outputs for a stream through DoBlock (variant arrays), as
// bit patterns; the blocks, then the flush.
std::vector<uint32_t> StreamThroughDoBlock(IVQAbitraryResampler* r) {
  std::vector<uint32_t> bits;
  if (FAILED(r->Initialize(44100, 48000, 1024))) return bits;
  vqtest::CLcg lcg(12345);
  for (int length : {1024, 700, 333, 1000, 0}) {
    SAFEARRAYBOUND bound{static_cast<ULONG>(length), 0};
    VARIANT in, out;
    VariantInit(&in);
    VariantInit(&out);
    V_VT(&in) = VT_ARRAY | VT_R4;
    V_ARRAY(&in) = SafeArrayCreate(VT_R4, 1, &bound);
    auto* samples = static_cast<float*>(V_ARRAY(&in)->pvData);
    for (int i = 0; i < length; ++i) samples[i] = lcg.NextCentred();
    const HRESULT hr = r->DoBlock(in, &out);
    VariantClear(&in);
    if (FAILED(hr) || V_VT(&out) != (VT_ARRAY | VT_R4)) return {};
    const SAFEARRAY* psa = V_ARRAY(&out);
    const size_t at = bits.size();
    bits.resize(at + psa->rgsabound[0].cElements);
    if (psa->rgsabound[0].cElements)
      std::memcpy(&bits[at], psa->pvData, 4 * psa->rgsabound[0].cElements);
    VariantClear(&out);
  }
  return bits;
}

bool ReachedThroughProxy(IUnknown* p) {
  IClientSecurity* security = nullptr;
  if (FAILED(p->QueryInterface(IID_IClientSecurity, reinterpret_cast<void**>(&security))))
    return false;
  security->Release();
  return true;
}

// A client in the multithreaded apartment reaches the apartment-threaded
// resampler through a proxy (here one marshaled from this apartment, which
// keeps answering while the client works), and DoBlock, whose arrays the
// automation marshaler copies, gives it exactly the samples of a direct call.
TEST_F(RegistrationTest, MultithreadedClientsReadDoBlockResultsThroughAProxy) {
  ASSERT_EQ(module_->registerServer(), S_OK);
  IVQAbitraryResampler* objects[2] = {};
  for (IVQAbitraryResampler*& object : objects) {
    ASSERT_EQ(CoCreateInstance(CLSID_CVQAbitraryResampler, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IVQAbitraryResampler, reinterpret_cast<void**>(&object)),
              S_OK);
  }
  EXPECT_FALSE(ReachedThroughProxy(objects[0]));
  const std::vector<uint32_t> expected = StreamThroughDoBlock(objects[0]);
  ASSERT_GT(expected.size(), 3000u);

  IStream* stream = nullptr;
  ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IVQAbitraryResampler, objects[1], &stream),
            S_OK);
  std::vector<uint32_t> got;
  bool proxy = false;
  HRESULT unmarshalled = E_FAIL;
  EXPECT_TRUE(vqtest::RunInMultithreadedApartment([&] {
    IVQAbitraryResampler* r = nullptr;
    unmarshalled = CoGetInterfaceAndReleaseStream(stream, IID_IVQAbitraryResampler,
                                                  reinterpret_cast<void**>(&r));
    if (r) {
      proxy = ReachedThroughProxy(r);
      got = StreamThroughDoBlock(r);
      r->Release();
    }
  }));
  for (IVQAbitraryResampler* object : objects) object->Release();
  ASSERT_EQ(unmarshalled, S_OK);
  EXPECT_TRUE(proxy);
  EXPECT_EQ(got, expected);
}

TEST_F(RegistrationTest, AggregationThroughCoCreateInstance) {
  ASSERT_EQ(module_->registerServer(), S_OK);
  for (const ClassRow& row : kRows) {
    COuter outer;
    void* p = reinterpret_cast<void*>(static_cast<uintptr_t>(1));
    EXPECT_EQ(CoCreateInstance(*row.clsid, &outer, CLSCTX_INPROC_SERVER, *row.iid, &p),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
    IUnknown* inner = nullptr;
    ASSERT_EQ(CoCreateInstance(*row.clsid, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&inner)),
              S_OK);
    IUnknown* object = nullptr;
    ASSERT_EQ(inner->QueryInterface(*row.iid, reinterpret_cast<void**>(&object)), S_OK);
    EXPECT_EQ(outer.refs, 2u);
    object->Release();
    EXPECT_EQ(outer.refs, 1u);
    inner->Release();
  }
}

// The module unloads cleanly after its objects answered IDispatch calls
// through the registered type library (the cached type information goes
// with it).
TEST_F(RegistrationTest, LoadFreeCyclesWithDispatchCalls) {
  ASSERT_EQ(module_->registerServer(), S_OK);
  module_.reset();
  for (int cycle = 0; cycle < 10; ++cycle) {
    CServerModule module(path_);
    ASSERT_TRUE(module.Loaded()) << cycle;
    for (const ClassRow& row : kRows) {
      IClassFactory* factory = nullptr;
      ASSERT_EQ(
          module.getClassObject(*row.clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
          S_OK);
      IDispatch* object = nullptr;
      ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object)),
                S_OK);
      factory->Release();
      OLECHAR* name = const_cast<OLECHAR*>(L"_DoBlock");
      DISPID id = 0;
      EXPECT_EQ(object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK);
      EXPECT_EQ(module.canUnloadNow(), S_FALSE);
      object->Release();
    }
    EXPECT_EQ(module.canUnloadNow(), S_OK) << cycle;
    module.Free();
    EXPECT_EQ(GetModuleHandleW(path_.c_str()), nullptr) << cycle;
  }
  module_ = std::make_unique<CServerModule>(path_);
  ASSERT_TRUE(module_->Loaded());
}

// The published description of the library, read through its registration.
TEST_F(RegistrationTest, RegisteredTypeLibraryDescribesTheServer) {
  ASSERT_EQ(module_->registerServer(), S_OK);
  ITypeLib* lib = nullptr;
  ASSERT_EQ(LoadRegTypeLib(LIBID_DOZororaviv, 1, 0, 0, &lib), S_OK);
  EXPECT_EQ(lib->GetTypeInfoCount(), 7u);
  TYPEKIND kind{};
  ASSERT_EQ(lib->GetTypeInfoType(0, &kind), S_OK);
  EXPECT_EQ(kind, TKIND_DISPATCH);
  BSTR name = nullptr;
  ASSERT_EQ(lib->GetDocumentation(0, &name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_STREQ(name, L"_IVQAbitraryResamplerEvents");
  SysFreeString(name);

  auto typeInfoOf = [&](const GUID& guid) {
    ITypeInfo* info = nullptr;
    EXPECT_EQ(lib->GetTypeInfoOfGuid(guid, &info), S_OK);
    return info;
  };

  // Dispatch identifiers, the hidden _DoBlock and the two Initialize methods.
  ITypeInfo* resampler = typeInfoOf(IID_IVQAbitraryResampler);
  ASSERT_NE(resampler, nullptr);
  struct {
    const wchar_t* name;
    MEMBERID id;
  } const ids[] = {{L"Initialize", 1}, {L"DoBlock", 4}, {L"_DoBlock", 6}};
  for (const auto& expected : ids) {
    OLECHAR* n = const_cast<OLECHAR*>(expected.name);
    MEMBERID id = 0;
    EXPECT_EQ(resampler->GetIDsOfNames(&n, 1, &id), S_OK);
    EXPECT_EQ(id, expected.id) << Narrow(expected.name);
  }
  auto paramsOf = [](ITypeInfo* info, MEMBERID id, WORD* flags) {
    for (UINT i = 0;; ++i) {
      FUNCDESC* desc = nullptr;
      if (FAILED(info->GetFuncDesc(i, &desc))) return -1;
      if (desc->memid == id) {
        int params = desc->cParams;
        *flags = desc->wFuncFlags;
        info->ReleaseFuncDesc(desc);
        return params;
      }
      info->ReleaseFuncDesc(desc);
    }
  };
  WORD flags = 0;
  EXPECT_EQ(paramsOf(resampler, 1, &flags), 3);
  EXPECT_EQ(paramsOf(resampler, 6, &flags), 4);
  EXPECT_TRUE(flags & FUNCFLAG_FHIDDEN);
  resampler->Release();
  ITypeInfo* upSampler = typeInfoOf(IID_IUpSampler);
  ASSERT_NE(upSampler, nullptr);
  EXPECT_EQ(paramsOf(upSampler, 1, &flags), 0);
  upSampler->Release();

  // The source interface: only the resampler has one.
  for (const ClassRow& row : kRows) {
    ITypeInfo* coclass = typeInfoOf(*row.clsid);
    ASSERT_NE(coclass, nullptr);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
    int sources = 0;
    for (UINT i = 0; i < attr->cImplTypes; ++i) {
      INT implFlags = 0;
      ASSERT_EQ(coclass->GetImplTypeFlags(i, &implFlags), S_OK);
      if (!(implFlags & IMPLTYPEFLAG_FSOURCE)) continue;
      ++sources;
      EXPECT_TRUE(implFlags & IMPLTYPEFLAG_FDEFAULT);
      HREFTYPE ref = 0;
      ITypeInfo* source = nullptr;
      ASSERT_EQ(coclass->GetRefTypeOfImplType(i, &ref), S_OK);
      ASSERT_EQ(coclass->GetRefTypeInfo(ref, &source), S_OK);
      TYPEATTR* sourceAttr = nullptr;
      ASSERT_EQ(source->GetTypeAttr(&sourceAttr), S_OK);
      EXPECT_TRUE(IsEqualGUID(sourceAttr->guid, DIID__IVQAbitraryResamplerEvents));
      source->ReleaseTypeAttr(sourceAttr);
      source->Release();
    }
    EXPECT_EQ(sources, row.clsid == &CLSID_CVQAbitraryResampler ? 1 : 0) << row.progId;
    coclass->ReleaseTypeAttr(attr);
    coclass->Release();
  }
  lib->Release();
}

}  // namespace
