// ISupportErrorInfo answers for the object's own interface only, and no
// failure ever leaves an error object behind.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include "ObjectTestKit.h"

namespace {

using namespace object_test;

struct ErrorInfoCase {
  const char* name;
  ObjectCreator create;
  const IID* own;
};

const ErrorInfoCase kCases[] = {
    {"resampler", CreateVQAbitraryResampler, &IID_IVQAbitraryResampler},
    {"interpolator", CreateVQInterpolate, &IID_IVQInterpolate},
};

using SupportErrorInfoTest = ObjectTest;

TEST_F(SupportErrorInfoTest, OwnInterfaceOnly) {
  for (const ErrorInfoCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ComPtr<ISupportErrorInfo> info = Create<ISupportErrorInfo>(c.create, IID_ISupportErrorInfo);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(*c.own), S_OK);
    for (const IID* other : {&IID_IUnknown, &IID_IDispatch, &IID_ISupportErrorInfo, &IID_NULL,
                             &IID_IVQAbitraryResampler, &IID_IVQInterpolate, &IID_IUpSampler}) {
      if (other != c.own) {
        EXPECT_EQ(info->InterfaceSupportsErrorInfo(*other), S_FALSE);
      }
    }
  }
}

TEST_F(SupportErrorInfoTest, FailuresSetNoErrorObject) {
  IErrorInfo* stale = nullptr;
  GetErrorInfo(0, &stale);  // start clean
  if (stale) stale->Release();

  VARIANT empty;
  VariantInit(&empty);
  Result out;
  ComPtr<IVQAbitraryResampler> r = NewResampler();
  EXPECT_EQ(r->Initialize(0, 44100, 1024), E_FAIL);
  EXPECT_EQ(r->DoBlock(empty, out.Put()), E_INVALIDARG);
  ComPtr<IVQInterpolate> i = NewInterpolator();
  EXPECT_EQ(i->DoBlock(empty, empty, out.Put()), E_INVALIDARG);
  ComPtr<IUpSampler> u = NewUpSampler();
  EXPECT_EQ(u->DoBlock(empty, out.Put()), E_INVALIDARG);
  EXPECT_EQ(u->GetMinimumNofInputSamples(nullptr), E_INVALIDARG);

  IErrorInfo* info = reinterpret_cast<IErrorInfo*>(&empty);
  EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
  EXPECT_EQ(info, nullptr);
}

}  // namespace
