// ISupportErrorInfo answers for the object's own interface only, and no
// failure ever leaves an error object behind: not one of its own, and not one
// that another component left on the thread before the call.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <functional>
#include <vector>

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

struct FailingCall {
  const char* name;
  HRESULT expected;
  std::function<HRESULT()> call;
};

// Every way the function tables fail, the IDispatch part included.
std::vector<FailingCall> FailingCalls(IVQAbitraryResampler* r, IVQInterpolate* i, IUpSampler* u,
                                      VARIANT shortBlock, VARIANT* out) {
  VARIANT empty;
  VariantInit(&empty);
  static float samples[40] = {};
  return {
      {"resampler Initialize with rate 0", E_FAIL, [=] { return r->Initialize(0, 44100, 1024); }},
      {"resampler GetMinimumNofInputSamples to null", E_POINTER,
       [=] { return r->GetMinimumNofInputSamples(0, nullptr); }},
      {"resampler GetMaximumNofOutputSamples to null", E_POINTER,
       [=] { return r->GetMaximumNofOutputSamples(0, nullptr); }},
      {"resampler DoBlock of no array", E_INVALIDARG, [=] { return r->DoBlock(empty, out); }},
      {"resampler DoBlock before Initialize", E_FAIL, [=] { return r->DoBlock(shortBlock, out); }},
      {"resampler Reset to null", E_POINTER, [=] { return r->Reset(nullptr); }},
      {"resampler _DoBlock to null", E_POINTER,
       [=] { return r->_DoBlock(40, samples, nullptr, nullptr); }},
      {"resampler GetTypeInfoCount to null", E_POINTER,
       [=] { return r->GetTypeInfoCount(nullptr); }},
      {"resampler GetTypeInfo 1", DISP_E_BADINDEX,
       [=] {
         ITypeInfo* info = nullptr;
         return r->GetTypeInfo(1, 0, &info);
       }},
      {"resampler GetIDsOfNames of another interface", DISP_E_UNKNOWNINTERFACE,
       [=] {
         LPOLESTR name = const_cast<LPOLESTR>(L"DoBlock");
         DISPID id = 0;
         return r->GetIDsOfNames(IID_IUnknown, &name, 1, 0, &id);
       }},
      {"resampler Invoke of another interface", DISP_E_UNKNOWNINTERFACE,
       [=] {
         DISPPARAMS none{};
         return r->Invoke(4, IID_IUnknown, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
       }},
      {"interpolator DoBlock of no arrays", E_INVALIDARG,
       [=] { return i->DoBlock(empty, empty, out); }},
      {"interpolator _DoBlock of a negative count", E_INVALIDARG,
       [=] {
         LONG n = 0;
         float* p = nullptr;
         return i->_DoBlock(-1, samples, 1, samples, &n, &p);
       }},
      {"interpolator _DoBlock to null", E_POINTER,
       [=] { return i->_DoBlock(40, samples, 1, samples, nullptr, nullptr); }},
      {"interpolator GetTypeInfo 1", DISP_E_BADINDEX,
       [=] {
         ITypeInfo* info = nullptr;
         return i->GetTypeInfo(1, 0, &info);
       }},
      {"up-sampler GetMinimumNofInputSamples to null", E_INVALIDARG,
       [=] { return u->GetMinimumNofInputSamples(nullptr); }},
      {"up-sampler DoBlock of no array", E_INVALIDARG, [=] { return u->DoBlock(empty, out); }},
      {"up-sampler DoBlock of 40 samples", E_FAIL, [=] { return u->DoBlock(shortBlock, out); }},
      {"up-sampler _DoBlock to null", E_POINTER,
       [=] { return u->_DoBlock(40, samples, nullptr, nullptr); }},
      {"up-sampler GetIDsOfNames of no names", E_INVALIDARG,
       [=] {
         DISPID id = 0;
         return u->GetIDsOfNames(IID_NULL, nullptr, 1, 0, &id);
       }},
  };
}

TEST_F(SupportErrorInfoTest, FailuresClearAnErrorObjectLeftByAnotherComponent) {
  Result out;
  ComPtr<IVQAbitraryResampler> r = NewResampler();
  ComPtr<IVQInterpolate> i = NewInterpolator();
  ComPtr<IUpSampler> u = NewUpSampler();
  ASSERT_EQ(u->Initialize(), S_OK);
  TestArray shortBlock(std::vector<float>(40, 0.5f));
  for (const FailingCall& c :
       FailingCalls(r.Get(), i.Get(), u.Get(), shortBlock.ByValue(), out.Put())) {
    SCOPED_TRACE(c.name);
    PlantErrorObject();
    EXPECT_EQ(c.call(), c.expected);
    EXPECT_EQ(TakeErrorObject(), S_FALSE) << "a stale error object would be reported as ours";
  }
}

TEST_F(SupportErrorInfoTest, SuccessLeavesTheThreadsErrorObjectAlone) {
  ComPtr<IVQAbitraryResampler> r = NewResampler();
  PlantErrorObject();
  LONG value = 0;
  EXPECT_EQ(r->GetMinimumNofInputSamples(0, &value), S_OK);
  EXPECT_EQ(TakeErrorObject(), S_OK) << "a successful call is no failure to report";
}

}  // namespace
