// The class factory's lock rule and CreateInstance, with a recording creator.
#include "ClassFactory.h"

#include <gtest/gtest.h>

#include "DOZororavivModule.h"

namespace {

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

}  // namespace
