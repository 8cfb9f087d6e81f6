// The module object, linked into the test with the probe creators: the lock
// slots, the global interface table and the registration replacement.
#include "DOZororavivModule.h"

#include <gtest/gtest.h>

#include "doZororaviv.h"

namespace {

// The expected values are absolute, so the count must be 0 on entry. The three locks taken here
// are all given back, which leaves it at 0 for the tests that follow.
TEST(DOZororavivModuleTest, LockSlotsCountInterlocked) {
  CDOZororavivModule& module = Module();
  ASSERT_EQ(module.GetLockCount(), 0);
  EXPECT_EQ(module.Lock(), 1);
  EXPECT_EQ(module.Lock(), 2);
  EXPECT_EQ(module.GetLockCount(), 2);
  // Objects and class objects take the same lock.
  EXPECT_EQ(GetModuleLock().Lock(), 3);
  EXPECT_EQ(GetModuleLock().Unlock(), 2);
  // The count goes 3 to 2 through GetModuleLock() and 2 to 1 to 0 through the module, so both must
  // work on one counter.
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
  // Each successful call hands out its own reference, so the one shared table is released twice,
  // while COM is still initialised.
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
  // StringFromGUID2 counts the terminating null: 38 characters with the braces, plus one, makes
  // 39.
  ASSERT_EQ(StringFromGUID2(LIBID_DOZororaviv, text, 40), 39);
  std::string expected(text, text + 38);
  EXPECT_EQ(replacements[0].second, expected);
  EXPECT_EQ(GuidToRegistryString(LIBID_DOZororaviv), expected);
  EXPECT_TRUE(IsEqualGUID(Module().LibId(), LIBID_DOZororaviv));
}

}  // namespace
