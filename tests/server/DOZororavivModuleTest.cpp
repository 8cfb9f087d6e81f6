// The module object, the class factory and the object map, linked into the
// test with the probe creators: lock slots, the global interface table, the
// registration replacement, the class factory's lock rule and the map's order.
#include "DOZororavivModule.h"

#include <gtest/gtest.h>

#include "ClassFactory.h"
#include "ObjectMap.h"
#include "doZororaviv.h"

namespace {

TEST(DOZororavivModuleTest, LockSlotsCountInterlocked) {
  CDOZororavivModule& module = Module();
  ASSERT_EQ(module.GetLockCount(), 0);
  EXPECT_EQ(module.Lock(), 1);
  EXPECT_EQ(module.Lock(), 2);
  EXPECT_EQ(module.GetLockCount(), 2);
  // Objects and class objects take the same lock.
  EXPECT_EQ(GetModuleLock().Lock(), 3);
  EXPECT_EQ(GetModuleLock().Unlock(), 2);
  EXPECT_EQ(module.Unlock(), 1);
  EXPECT_EQ(module.Unlock(), 0);
  EXPECT_EQ(module.GetLockCount(), 0);
  EXPECT_FALSE(ModuleInitFailed());
}

TEST(DOZororavivModuleTest, GlobalInterfaceTableIsCreatedOnceAndShared) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  EXPECT_EQ(Module().GetGITPtr(nullptr), E_POINTER);
  IGlobalInterfaceTable* first = nullptr;
  IGlobalInterfaceTable* second = nullptr;
  ASSERT_EQ(Module().GetGITPtr(&first), S_OK);
  ASSERT_EQ(Module().GetGITPtr(&second), S_OK);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  first->Release();
  second->Release();
  CoUninitialize();
}

TEST(DOZororavivModuleTest, ReplacementAppIdIsTheLibraryIdentifier) {
  RegistrarReplacements replacements;
  ASSERT_EQ(Module().AddCommonRGSReplacements(replacements), S_OK);
  ASSERT_EQ(replacements.size(), 1u);
  EXPECT_EQ(replacements[0].first, "APPID");
  wchar_t text[40];
  ASSERT_EQ(StringFromGUID2(LIBID_DOZororaviv, text, 40), 39);
  std::string expected(text, text + 38);
  EXPECT_EQ(replacements[0].second, expected);
  EXPECT_EQ(GuidToRegistryString(LIBID_DOZororaviv), expected);
  EXPECT_TRUE(IsEqualGUID(Module().LibId(), LIBID_DOZororaviv));
}

struct CreatorCall {
  int calls = 0;
  IUnknown* outer = nullptr;
  IID riid{};
  void** ppv = nullptr;
} lastCall;

HRESULT RecordingCreator(IUnknown* pUnkOuter, REFIID riid, void** ppv) noexcept {
  ++lastCall.calls;
  lastCall.outer = pUnkOuter;
  lastCall.riid = riid;
  lastCall.ppv = ppv;
  return S_FALSE;  // a marker the factory must pass through
}

TEST(ClassFactoryTest, ClientReferenceHoldsOneModuleLock) {
  IClassFactory* factory = nullptr;
  ASSERT_EQ(CClassFactory::Create(&RecordingCreator, &factory), S_OK);
  const LONG base = Module().GetLockCount();
  EXPECT_EQ(factory->AddRef(), 2u);  // a client: the module is locked
  EXPECT_EQ(Module().GetLockCount(), base + 1);
  EXPECT_EQ(factory->AddRef(), 3u);  // a second client: no second lock
  EXPECT_EQ(Module().GetLockCount(), base + 1);
  EXPECT_EQ(factory->Release(), 2u);
  EXPECT_EQ(Module().GetLockCount(), base + 1);
  EXPECT_EQ(factory->Release(), 1u);  // held only by its owner again
  EXPECT_EQ(Module().GetLockCount(), base);
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(Module().GetLockCount(), base);
  EXPECT_EQ(CClassFactory::Create(&RecordingCreator, nullptr), E_POINTER);
}

TEST(ClassFactoryTest, CreateInstancePassesItsArgumentsAndResult) {
  IClassFactory* factory = nullptr;
  ASSERT_EQ(CClassFactory::Create(&RecordingCreator, &factory), S_OK);
  IUnknown* outer = reinterpret_cast<IUnknown*>(factory);  // never called by the creator above
  void* p = reinterpret_cast<void*>(static_cast<uintptr_t>(7));
  lastCall = {};
  EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &p), S_FALSE);
  EXPECT_EQ(lastCall.calls, 1);
  EXPECT_EQ(lastCall.outer, outer);
  EXPECT_TRUE(IsEqualIID(lastCall.riid, IID_IUnknown));
  EXPECT_EQ(lastCall.ppv, &p);
  EXPECT_EQ(p, nullptr);  // cleared before the creator runs

  lastCall = {};
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, &p), S_FALSE);
  EXPECT_EQ(lastCall.outer, nullptr);
  EXPECT_TRUE(IsEqualIID(lastCall.riid, IID_IDispatch));

  lastCall = {};
  EXPECT_EQ(factory->CreateInstance(outer, IID_IDispatch, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(lastCall.calls, 0);

  const LONG base = Module().GetLockCount();
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(Module().GetLockCount(), base + 1);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(Module().GetLockCount(), base);
  factory->Release();
}

TEST(ObjectMapTest, EntriesInRegistrationOrder) {
  const CLSID* expected[] = {&CLSID_CVQAbitraryResampler, &CLSID_CVQInterpolate, &CLSID_CUpSampler};
  int i = 0;
  for (const ObjectMapEntry& entry : ObjectMap()) {
    ASSERT_LT(i, 3);
    EXPECT_TRUE(IsEqualCLSID(*entry.clsid, *expected[i])) << i;
    ++i;
  }
  EXPECT_EQ(i, 3);
}

}  // namespace
