// IDispatch served from the registered type library: names to dispatch
// identifiers, and calls by name with arguments as script hosts pass them
// (by value, by reference, arrays of variants, a reference to a variant,
// results through [out, retval]). Without the registration the IDispatch
// calls fail with the platform's code while the function tables still work.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ObjectTestKit.h"
#include "TypeLibRegistration.h"

namespace {

using namespace object_test;

std::vector<float> Signal() {
  return SmoothNoise(2000, 21);
}

DISPID IdOf(IDispatch* d, const wchar_t* name, HRESULT* pHr = nullptr) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = 12345;
  const HRESULT hr = d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (pHr) *pHr = hr;
  return id;
}

// A failing method reaches an automation caller either as its code or as
// DISP_E_EXCEPTION carrying the code.
struct Call {
  HRESULT hr = E_UNEXPECTED;
  HRESULT code = E_UNEXPECTED;  // the method's own result
  std::wstring description;     // EXCEPINFO's, when the call raised an exception
  Result result;
};

// Calls a method by name; args in their declared order.
void Invoke(IDispatch* d, const wchar_t* name, std::vector<VARIANT> args, Call* call) {
  HRESULT hr = S_OK;
  const DISPID id = IdOf(d, name, &hr);
  ASSERT_EQ(hr, S_OK) << "no dispatch id for the name";
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr,
                    static_cast<UINT>(reversed.size()), 0};
  EXCEPINFO info{};
  UINT argErr = 0;
  call->hr = d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                       call->result.Put(), &info, &argErr);
  call->code = call->hr;
  if (call->hr == DISP_E_EXCEPTION) {
    if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
    call->code = info.scode ? info.scode : static_cast<HRESULT>(0x80040000 | info.wCode);
    if (info.bstrDescription) call->description = info.bstrDescription;
  }
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
}

VARIANT Long(LONG v) {
  VARIANT x;
  VariantInit(&x);
  V_VT(&x) = VT_I4;
  V_I4(&x) = v;
  return x;
}
VARIANT Double(double v) {
  VARIANT x;
  VariantInit(&x);
  V_VT(&x) = VT_R8;
  V_R8(&x) = v;
  return x;
}

ComPtr<IDispatch> AsDispatch(IUnknown* p) {
  ComPtr<IDispatch> d;
  EXPECT_EQ(p->QueryInterface(IID_IDispatch, d.PutVoid()), S_OK);
  return d;
}

struct NameCase {
  ObjectCreator create;
  std::vector<std::pair<const wchar_t*, DISPID>> names;
};

const std::vector<NameCase>& Names() {
  static const std::vector<NameCase> cases = {
      {CreateVQAbitraryResampler,
       {{L"Initialize", 1},
        {L"GetMinimumNofInputSamples", 2},
        {L"GetMaximumNofOutputSamples", 3},
        {L"DoBlock", 4},
        {L"Reset", 5},
        {L"_DoBlock", 6},
        {L"doblock", 4},
        {L"RESET", 5}}},
      {CreateVQInterpolate, {{L"DoBlock", 1}, {L"_DoBlock", 2}, {L"dOBLOCK", 1}}},
      {CreateUpSampler,
       {{L"Initialize", 1}, {L"GetMinimumNofInputSamples", 2}, {L"DoBlock", 3}, {L"_DoBlock", 4}}},
  };
  return cases;
}

// Runs first: without the registration names and calls by name fail with
// the platform's code, vtable calls work, and a failed load is not kept.
TEST(UnregisteredTypeLib, DispatchFailsFunctionTablesWork) {
  UnregisterBuiltTypeLib();
  const HRESULT platform = LookUpRegisteredTypeLib();
  ASSERT_TRUE(FAILED(platform)) << "the library is still registered";
  ASSERT_EQ(GetModuleLock().GetLockCount(), 0);
  {
    ComPtr<IVQAbitraryResampler> r = NewResampler();
    ComPtr<IVQInterpolate> i = NewInterpolator();
    ComPtr<IUpSampler> u = NewUpSampler();
    IDispatch* all[] = {r.Get(), i.Get(), u.Get()};
    for (IDispatch* d : all) {
      HRESULT hr = S_OK;
      const DISPID id = IdOf(d, L"DoBlock", &hr);
      EXPECT_EQ(hr, platform);
      (void)id;
      DISPPARAMS none{nullptr, nullptr, 0, 0};
      Result out;
      EXPECT_EQ(d->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, out.Put(),
                          nullptr, nullptr),
                platform);
      ITypeInfo* info = reinterpret_cast<ITypeInfo*>(&hr);
      EXPECT_EQ(d->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), platform);
      EXPECT_EQ(info, nullptr);
      UINT n = 0;
      EXPECT_EQ(d->GetTypeInfoCount(&n), S_OK);
      EXPECT_EQ(n, 1u);
      ComPtr<IProvideClassInfo> ci;
      ASSERT_EQ(d->QueryInterface(IID_IProvideClassInfo, ci.PutVoid()), S_OK);
      info = reinterpret_cast<ITypeInfo*>(&hr);
      EXPECT_EQ(ci->GetClassInfo(&info), platform);
      EXPECT_EQ(info, nullptr);
    }
    // The function tables do not need the library.
    LONG v = 0;
    EXPECT_EQ(r->Initialize(48000, 32000, 1024), S_OK);
    EXPECT_EQ(r->GetMinimumNofInputSamples(0, &v), S_OK);
    EXPECT_EQ(v, 74);
    EXPECT_EQ(u->Initialize(), S_OK);
    EXPECT_EQ(u->GetMinimumNofInputSamples(&v), S_OK);
    EXPECT_EQ(v, 49);
    TestArray samples(Ramp(100)), positions(Ramp(3, 10.0f));
    Result out;
    EXPECT_EQ(i->DoBlock(samples.ByValue(), positions.ByValue(), out.Put()), S_OK);

    // Registered later, the same objects answer by name.
    ASSERT_EQ(RegisterBuiltTypeLib(), S_OK);
    for (IDispatch* d : all) {
      HRESULT hr = E_FAIL;
      IdOf(d, L"DoBlock", &hr);
      EXPECT_EQ(hr, S_OK) << "a failed load was kept";
    }
  }
  UnregisterBuiltTypeLib();
  EXPECT_EQ(GetModuleLock().GetLockCount(), 0);
}

using DispatchImplTest = RegisteredTypeLib;

TEST_F(DispatchImplTest, NamesToDispatchIds) {
  for (const NameCase& c : Names()) {
    ComPtr<IUnknown> object;
    ASSERT_EQ(c.create(nullptr, IID_IUnknown, object.PutVoid()), S_OK);
    ComPtr<IDispatch> d = AsDispatch(object.Get());
    for (const auto& [name, id] : c.names) {
      HRESULT hr = E_FAIL;
      EXPECT_EQ(IdOf(d.Get(), name, &hr), id) << std::string(name, name + wcslen(name));
      EXPECT_EQ(hr, S_OK);
    }
    HRESULT hr = S_OK;
    EXPECT_EQ(IdOf(d.Get(), L"NoSuchMethod", &hr), DISPID_UNKNOWN);
    EXPECT_EQ(hr, DISP_E_UNKNOWNNAME);
    // A method and its parameter names.
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"DoBlock"), const_cast<LPOLESTR>(L"pOutSamples")};
    DISPID ids[2] = {};
    if (c.create == CreateVQAbitraryResampler) {
      EXPECT_EQ(d->GetIDsOfNames(IID_NULL, names, 2, LOCALE_USER_DEFAULT, ids), S_OK);
      EXPECT_EQ(ids[0], 4);
      EXPECT_EQ(ids[1], 1);
    }
    EXPECT_EQ(d->GetIDsOfNames(IID_IUnknown, names, 1, LOCALE_USER_DEFAULT, ids),
              DISP_E_UNKNOWNINTERFACE);
  }
}

TEST_F(DispatchImplTest, TypeInfoIsTheInterfaceAndIsShared) {
  struct Case {
    ObjectCreator create;
    const IID* iid;
  };
  const Case cases[] = {{CreateVQAbitraryResampler, &IID_IVQAbitraryResampler},
                        {CreateVQInterpolate, &IID_IVQInterpolate},
                        {CreateUpSampler, &IID_IUpSampler}};
  for (const Case& c : cases) {
    ComPtr<IUnknown> a, b;
    ASSERT_EQ(c.create(nullptr, IID_IUnknown, a.PutVoid()), S_OK);
    ASSERT_EQ(c.create(nullptr, IID_IUnknown, b.PutVoid()), S_OK);
    ComPtr<IDispatch> da = AsDispatch(a.Get()), db = AsDispatch(b.Get());
    ComPtr<ITypeInfo> ia, ib;
    ASSERT_EQ(da->GetTypeInfo(0, LOCALE_USER_DEFAULT, ia.Put()), S_OK);
    ASSERT_EQ(db->GetTypeInfo(0, LOCALE_NEUTRAL, ib.Put()), S_OK);
    EXPECT_EQ(ia.Get(), ib.Get()) << "each object loaded its own type information";
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(ia->GetTypeAttr(&attr), S_OK);
    EXPECT_TRUE(InlineIsEqualGUID(attr->guid, *c.iid));
    EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
    ia->ReleaseTypeAttr(attr);
    ITypeInfo* none = reinterpret_cast<ITypeInfo*>(&attr);
    EXPECT_EQ(da->GetTypeInfo(1, LOCALE_USER_DEFAULT, &none), DISP_E_BADINDEX);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(da->GetTypeInfo(0, LOCALE_USER_DEFAULT, nullptr), E_POINTER);
    EXPECT_EQ(da->GetTypeInfoCount(nullptr), E_POINTER);
  }
}

TEST_F(DispatchImplTest, TypeInfoFilledOnceForTwoThreads) {
  ReleaseCachedTypeInfo();
  std::atomic<int> ready{0};
  ITypeInfo* seen[2] = {};
  auto ask = [&](int k) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
      ComPtr<IVQAbitraryResampler> r = NewResampler();
      ++ready;
      while (ready.load() < 2) {
      }
      ComPtr<ITypeInfo> info;
      EXPECT_EQ(r->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Put()), S_OK);
      seen[k] = info.Get();
    }
    CoUninitialize();
  };
  std::thread a(ask, 0), b(ask, 1);
  a.join();
  b.join();
  EXPECT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
}

TEST_F(DispatchImplTest, ResamplerByName) {
  ComPtr<IVQAbitraryResampler> r = NewResampler();
  ComPtr<IVQAbitraryResampler> twin = NewResampler();
  ComPtr<IDispatch> d = AsDispatch(r.Get());
  {
    Call c;
    Invoke(d.Get(), L"Initialize", {Long(0), Long(44100), Long(1024)}, &c);
    EXPECT_EQ(c.code, E_FAIL);
  }
  {
    // Script numbers arrive as doubles and are coerced to long.
    Call c;
    Invoke(d.Get(), L"Initialize", {Double(48000), Long(32000), Double(1024)}, &c);
    EXPECT_EQ(c.hr, S_OK);
    ASSERT_EQ(twin->Initialize(48000, 32000, 1024), S_OK);
    // Script variables arrive by reference, as a long or as a variant.
    LONG rate = 48000;
    VARIANT held = Long(32000);
    VARIANT byRefLong, byRefVariant;
    V_VT(&byRefLong) = VT_BYREF | VT_I4;
    V_I4REF(&byRefLong) = &rate;
    V_VT(&byRefVariant) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&byRefVariant) = &held;
    Call r;
    Invoke(d.Get(), L"Initialize", {byRefLong, byRefVariant, Long(1024)}, &r);
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(rate, 48000);
  }
  {
    Call c;
    Invoke(d.Get(), L"GetMinimumNofInputSamples", {Long(0)}, &c);
    EXPECT_EQ(c.hr, S_OK);
    EXPECT_EQ(c.result.Type(), VT_I4);
    EXPECT_EQ(V_I4(&c.result.Get()), 74);
    Call m;
    Invoke(d.Get(), L"GetMaximumNofOutputSamples", {Long(1024)}, &m);
    EXPECT_EQ(V_I4(&m.result.Get()), 684);
    Call neg;
    Invoke(d.Get(), L"GetMinimumNofInputSamples", {Long(-1)}, &neg);
    EXPECT_EQ(neg.hr, S_OK);
    EXPECT_EQ(V_I4(&neg.result.Get()), -5);
  }
  // One stream, each block in another of the forms a host passes; the twin
  // gets the same blocks through its function table.
  const std::vector<float> x = Signal();
  struct FormCase {
    const char* name;
    int form;
  };
  const FormCase forms[] = {{"R4 by value", 0},
                            {"R4 by reference", 1},
                            {"variants", 2},
                            {"variants by reference", 3},
                            {"R4 by value", 0}};
  size_t at = 0;
  for (const FormCase& f : forms) {
    SCOPED_TRACE(f.name);
    const std::vector<float> block(x.begin() + at, x.begin() + at + 200);
    at += 200;
    TestArray singles(block);
    std::vector<VARIANT> elements = VariantsOf(block);
    TestArray variants(VT_VARIANT, static_cast<ULONG>(block.size()));
    std::copy(elements.begin(), elements.end(), variants.Data<VARIANT>());
    VARIANT arg = f.form == 0   ? singles.ByValue()
                  : f.form == 1 ? singles.ByRef()
                  : f.form == 2 ? variants.ByValue()
                                : variants.ByRef();
    Call c;
    Invoke(d.Get(), L"DoBlock", {arg}, &c);
    ASSERT_EQ(c.hr, S_OK);
    Result expected;
    ASSERT_EQ(twin->DoBlock(singles.ByValue(), expected.Put()), S_OK);
    EXPECT_EQ(c.result.LowerBound(), 1);
    EXPECT_EQ(Bits(c.result.Samples()), Bits(expected.Samples()));
  }
  {
    // A VBScript variable arrives as a reference to its variant: refused.
    TestArray singles(Ramp(200));
    VARIANT held = singles.ByValue();
    VARIANT ref;
    VariantInit(&ref);
    V_VT(&ref) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&ref) = &held;
    Call c;
    Invoke(d.Get(), L"DoBlock", {ref}, &c);
    EXPECT_EQ(c.code, E_INVALIDARG);
    EXPECT_EQ(c.result.Type(), VT_EMPTY);
    Call empty;
    VARIANT nothing;
    VariantInit(&nothing);
    Invoke(d.Get(), L"DoBlock", {nothing}, &empty);
    EXPECT_EQ(empty.code, E_INVALIDARG);
  }
  {
    Call c;
    Invoke(d.Get(), L"Reset", {}, &c);
    EXPECT_EQ(c.hr, S_OK);
    EXPECT_EQ(V_I4(&c.result.Get()), 0);
    // The flush after Reset is refused: the stream was not primed.
    TestArray none(std::vector<float>{});
    Call f;
    Invoke(d.Get(), L"DoBlock", {none.ByValue()}, &f);
    EXPECT_EQ(f.code, E_FAIL);
  }
}

TEST_F(DispatchImplTest, InterpolatorAndUpSamplerByName) {
  const std::vector<float> x = Signal();
  {
    ComPtr<IVQInterpolate> p = NewInterpolator();
    ComPtr<IVQInterpolate> twin = NewInterpolator();
    TestArray samples(std::vector<float>(x.begin(), x.begin() + 100));
    std::vector<VARIANT> positions = VariantsOf(Ramp(20, 3.0f, 0.37f));
    TestArray variants(VT_VARIANT, 20, 1);
    std::copy(positions.begin(), positions.end(), variants.Data<VARIANT>());
    Call c;
    Invoke(AsDispatch(p.Get()).Get(), L"DoBlock", {samples.ByRef(), variants.ByValue()}, &c);
    ASSERT_EQ(c.hr, S_OK);
    EXPECT_EQ(c.result.LowerBound(), 1);
    TestArray singles(Ramp(20, 3.0f, 0.37f), 1);
    Result expected;
    ASSERT_EQ(twin->DoBlock(samples.ByValue(), singles.ByValue(), expected.Put()), S_OK);
    EXPECT_EQ(Bits(c.result.Samples()), Bits(expected.Samples()));
    Call wrong;
    Invoke(AsDispatch(p.Get()).Get(), L"DoBlock", {samples.ByValue()}, &wrong);
    EXPECT_EQ(wrong.hr, DISP_E_BADPARAMCOUNT);
  }
  {
    ComPtr<IUpSampler> u = NewUpSampler();
    ComPtr<IDispatch> d = AsDispatch(u.Get());
    Call before;
    Invoke(d.Get(), L"GetMinimumNofInputSamples", {}, &before);
    EXPECT_EQ(before.hr, S_OK);
    EXPECT_EQ(V_I4(&before.result.Get()), -3);
    Call init;
    Invoke(d.Get(), L"Initialize", {}, &init);
    EXPECT_EQ(init.hr, S_OK);
    Call taps;
    Invoke(d.Get(), L"GetMinimumNofInputSamples", {}, &taps);
    EXPECT_EQ(V_I4(&taps.result.Get()), 49);
    TestArray block(std::vector<float>(x.begin(), x.begin() + 100));
    Call c;
    Invoke(d.Get(), L"DoBlock", {block.ByValue()}, &c);
    ASSERT_EQ(c.hr, S_OK);
    EXPECT_EQ(c.result.Samples().size(), 150u);
    TestArray tooShort(std::vector<float>(x.begin(), x.begin() + 49));
    Call refused;
    Invoke(d.Get(), L"DoBlock", {tooShort.ByValue()}, &refused);
    EXPECT_EQ(refused.code, E_FAIL);
  }
}

// Failures by name, of the called method or of the call itself: EXCEPINFO
// carries only the method's code, and no error object that another component
// left on the thread survives the call.
TEST_F(DispatchImplTest, FailuresByNameReportNoStaleErrorObject) {
  ComPtr<IVQAbitraryResampler> r = NewResampler();
  ComPtr<IVQInterpolate> i = NewInterpolator();
  ComPtr<IUpSampler> u = NewUpSampler();
  ASSERT_EQ(u->Initialize(), S_OK);
  TestArray tooShort(std::vector<float>(49, 0.25f));
  VARIANT empty;
  VariantInit(&empty);
  struct ByName {
    const char* what;
    IUnknown* object;
    const wchar_t* name;
    std::vector<VARIANT> args;
    HRESULT code;
  };
  const ByName cases[] = {
      {"resampler Initialize(0, 44100, 1024)",
       r.Get(),
       L"Initialize",
       {Long(0), Long(44100), Long(1024)},
       E_FAIL},
      {"resampler DoBlock before Initialize", r.Get(), L"DoBlock", {tooShort.ByValue()}, E_FAIL},
      {"resampler DoBlock of no array", r.Get(), L"DoBlock", {empty}, E_INVALIDARG},
      {"resampler Initialize with one argument",
       r.Get(),
       L"Initialize",
       {Long(1)},
       DISP_E_BADPARAMCOUNT},
      {"interpolator DoBlock of no arrays", i.Get(), L"DoBlock", {empty, empty}, E_INVALIDARG},
      {"up-sampler DoBlock of 49 samples", u.Get(), L"DoBlock", {tooShort.ByValue()}, E_FAIL},
  };
  for (const ByName& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IDispatch> d = AsDispatch(c.object);
    PlantErrorObject();
    Call call;
    Invoke(d.Get(), c.name, c.args, &call);
    EXPECT_EQ(call.code, c.code);
    EXPECT_EQ(call.description, L"") << "EXCEPINFO reports another component's error";
    EXPECT_EQ(TakeErrorObject(), S_FALSE);
  }
}

TEST_F(DispatchImplTest, InvokeRefusals) {
  ComPtr<IVQAbitraryResampler> r = NewResampler();
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  Result out;
  EXPECT_EQ(r->Invoke(5, IID_IUnknown, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, out.Put(),
                      nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
  EXPECT_EQ(r->Invoke(99, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, out.Put(), nullptr,
                      nullptr),
            DISP_E_MEMBERNOTFOUND);
  VARIANT args[2] = {Long(1), Long(2)};
  DISPPARAMS two{args, nullptr, 2, 0};
  EXPECT_EQ(r->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &two, out.Put(), nullptr,
                      nullptr),
            DISP_E_BADPARAMCOUNT);
}

}  // namespace
