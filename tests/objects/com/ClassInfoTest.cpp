// IProvideClassInfo on the three classes and IProvideClassInfo2 on the
// resampler: the coclass from the registered library, and the default source.
#include <gtest/gtest.h>

#include <windows.h>
#include <ocidl.h>

#include "ObjectTestKit.h"
#include "TypeLibRegistration.h"

namespace {

using namespace object_test;

using ClassInfoTest = RegisteredTypeLib;

// Walks from each object to its coclass and on to the first interface that coclass lists, so a
// wrong or missing library entry shows up as a wrong GUID.
TEST_F(ClassInfoTest, CoclassOfEachObject) {
  struct Case {
    ObjectCreator create;
    const CLSID* clsid;
    const IID* defaultInterface;
    // Expected cImplTypes, which counts source interfaces too.
    UINT interfaces;
  };
  const Case cases[] = {
      {CreateVQAbitraryResampler, &CLSID_CVQAbitraryResampler, &IID_IVQAbitraryResampler, 2},
      {CreateVQInterpolate, &CLSID_CVQInterpolate, &IID_IVQInterpolate, 1},
      {CreateUpSampler, &CLSID_CUpSampler, &IID_IUpSampler, 1},
  };
  for (const Case& c : cases) {
    ComPtr<IProvideClassInfo> p;
    ASSERT_EQ(c.create(nullptr, IID_IProvideClassInfo, p.PutVoid()), S_OK);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(p->GetClassInfo(info.Put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    EXPECT_TRUE(InlineIsEqualGUID(attr->guid, *c.clsid));
    EXPECT_EQ(attr->cImplTypes, c.interfaces);
    // The attributes belong to the type info that gave them and go back to that same one; attr is
    // then reused for the interface.
    info->ReleaseTypeAttr(attr);
    HREFTYPE ref = 0;
    // Index 0 is the first interface the coclass lists. The call yields only a handle, which
    // GetRefTypeInfo turns into type info.
    ASSERT_EQ(info->GetRefTypeOfImplType(0, &ref), S_OK);
    ComPtr<ITypeInfo> first;
    ASSERT_EQ(info->GetRefTypeInfo(ref, first.Put()), S_OK);
    ASSERT_EQ(first->GetTypeAttr(&attr), S_OK);
    EXPECT_TRUE(InlineIsEqualGUID(attr->guid, *c.defaultInterface));
    first->ReleaseTypeAttr(attr);
    EXPECT_EQ(p->GetClassInfo(nullptr), E_POINTER);
  }
}

TEST_F(ClassInfoTest, DefaultSourceOfTheResampler) {
  ComPtr<IProvideClassInfo2> p;
  ASSERT_EQ(CreateVQAbitraryResampler(nullptr, IID_IProvideClassInfo2, p.PutVoid()), S_OK);
  // Preset to a GUID that neither call should return, so the comparisons also prove that GetGUID
  // wrote its result.
  GUID g = IID_IUnknown;
  EXPECT_EQ(p->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &g), S_OK);
  EXPECT_TRUE(InlineIsEqualGUID(g, DIID__IVQAbitraryResamplerEvents));
  g = IID_IUnknown;
  // An unknown kind fails and still overwrites g, here with GUID_NULL.
  EXPECT_EQ(p->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID + 1, &g), E_INVALIDARG);
  EXPECT_TRUE(InlineIsEqualGUID(g, GUID_NULL));
  EXPECT_EQ(p->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, nullptr), E_POINTER);
  // The same object through IProvideClassInfo.
  ComPtr<IProvideClassInfo> base;
  ASSERT_EQ(p->QueryInterface(IID_IProvideClassInfo, base.PutVoid()), S_OK);
  ComPtr<ITypeInfo> info;
  EXPECT_EQ(base->GetClassInfo(info.Put()), S_OK);
}

}  // namespace
