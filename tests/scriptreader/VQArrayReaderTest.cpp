// The script reader's object in process: what scripts read through it (values
// and bit patterns element by element with the array's bounds, references
// followed), what it refuses, and the same by name through IDispatch, served
// from its own type library registered for the test.
#include "VQArrayReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ComPtr.h"
#include "ModuleLock.h"
#include "TypeInfoCache.h"

namespace {

class ComApartment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK); }
  void TearDown() override { CoUninitialize(); }
};
::testing::Environment* const kApartment = ::testing::AddGlobalTestEnvironment(new ComApartment);

// A VT_ARRAY | VT_R4 variant the test owns.
class Singles {
 public:
  Singles(const std::vector<float>& values, LONG lower) {
    SAFEARRAYBOUND bound{static_cast<ULONG>(values.size()), lower};
    VariantInit(&v);
    V_VT(&v) = VT_ARRAY | VT_R4;
    V_ARRAY(&v) = SafeArrayCreate(VT_R4, 1, &bound);
    if (!values.empty()) std::memcpy(V_ARRAY(&v)->pvData, values.data(), 4 * values.size());
  }
  ~Singles() { VariantClear(&v); }
  VARIANT v;
};

struct Items {
  LONG lower = 0;
  std::vector<VARIANT> items;
};

Items Read(const VARIANT& out) {
  Items r;
  EXPECT_EQ(V_VT(&out), VT_ARRAY | VT_VARIANT);
  if (V_VT(&out) != (VT_ARRAY | VT_VARIANT)) return r;
  SAFEARRAY* psa = V_ARRAY(&out);
  r.lower = psa->rgsabound[0].lLbound;
  const auto* items = static_cast<const VARIANT*>(psa->pvData);
  r.items.assign(items, items + psa->rgsabound[0].cElements);
  return r;
}

ComPtr<IVQArrayReader> NewReader() {
  ComPtr<IVQArrayReader> r;
  EXPECT_EQ(CreateVQArrayReader(nullptr, IID_IVQArrayReader, r.PutVoid()), S_OK);
  return r;
}

const std::vector<float> kSamples = {0.5f, -1.25f, 3.0e-39f, -0.0f};

uint32_t BitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

TEST(VQArrayReader, ValuesAndBitsKeepTheBounds) {
  ComPtr<IVQArrayReader> reader = NewReader();
  Singles in(kSamples, 1);
  VARIANT values, bits;
  VariantInit(&values);
  VariantInit(&bits);
  ASSERT_EQ(reader->Values(in.v, &values), S_OK);
  ASSERT_EQ(reader->Bits(in.v, &bits), S_OK);
  const Items v = Read(values), b = Read(bits);
  EXPECT_EQ(v.lower, 1);
  EXPECT_EQ(b.lower, 1);
  ASSERT_EQ(v.items.size(), kSamples.size());
  ASSERT_EQ(b.items.size(), kSamples.size());
  for (size_t k = 0; k < kSamples.size(); ++k) {
    ASSERT_EQ(V_VT(&v.items[k]), VT_R8);
    EXPECT_EQ(BitsOf(static_cast<float>(V_R8(&v.items[k]))), BitsOf(kSamples[k])) << k;
    ASSERT_EQ(V_VT(&b.items[k]), VT_R8);
    EXPECT_EQ(V_R8(&b.items[k]), static_cast<double>(BitsOf(kSamples[k]))) << k;
  }
  VariantClear(&values);
  VariantClear(&bits);
}

// Scripts pass variables as VT_BYREF | VT_VARIANT references; arrays may
// also come by VT_BYREF.
TEST(VQArrayReader, ReferencesAreFollowed) {
  ComPtr<IVQArrayReader> reader = NewReader();
  Singles in(kSamples, 0);
  VARIANT ref;
  VariantInit(&ref);
  V_VT(&ref) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&ref) = &in.v;
  LONG type = 0;
  EXPECT_EQ(reader->VarType(ref, &type), S_OK);
  EXPECT_EQ(type, VT_ARRAY | VT_R4);
  VARIANT out;
  VariantInit(&out);
  EXPECT_EQ(reader->Bits(ref, &out), S_OK);
  EXPECT_EQ(Read(out).items.size(), kSamples.size());
  VariantClear(&out);
  SAFEARRAY* array = V_ARRAY(&in.v);
  VARIANT byref;
  VariantInit(&byref);
  V_VT(&byref) = VT_ARRAY | VT_R4 | VT_BYREF;
  V_ARRAYREF(&byref) = &array;
  EXPECT_EQ(reader->Values(byref, &out), S_OK);
  EXPECT_EQ(Read(out).items.size(), kSamples.size());
  VariantClear(&out);
}

TEST(VQArrayReader, AnEmptyArrayGivesAnEmptyArray) {
  ComPtr<IVQArrayReader> reader = NewReader();
  Singles in({}, 1);
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(reader->Values(in.v, &out), S_OK);
  EXPECT_TRUE(Read(out).items.empty());
  VariantClear(&out);
}

TEST(VQArrayReader, AnythingElseIsRefused) {
  ComPtr<IVQArrayReader> reader = NewReader();
  VARIANT out;
  VariantInit(&out);
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(reader->Values(v, &out), DISP_E_TYPEMISMATCH) << "empty";
  V_VT(&v) = VT_R4;
  V_R4(&v) = 1.0f;
  EXPECT_EQ(reader->Values(v, &out), DISP_E_TYPEMISMATCH) << "a number";
  SAFEARRAYBOUND bound{4, 0};
  for (VARTYPE other : {VT_R8, VT_I4, VT_VARIANT}) {
    V_VT(&v) = VT_ARRAY | VT_R4;  // claims singles, holds another type
    V_ARRAY(&v) = SafeArrayCreate(other, 1, &bound);
    EXPECT_EQ(reader->Bits(v, &out), DISP_E_TYPEMISMATCH) << other;
    V_VT(&v) = VT_ARRAY | other;
    EXPECT_EQ(reader->Bits(v, &out), DISP_E_TYPEMISMATCH) << other;
    VariantClear(&v);
  }
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
  V_VT(&v) = VT_ARRAY | VT_R4;
  V_ARRAY(&v) = SafeArrayCreate(VT_R4, 2, bounds);
  EXPECT_EQ(reader->Values(v, &out), DISP_E_TYPEMISMATCH) << "two dimensions";
  EXPECT_EQ(reader->Values(v, nullptr), E_POINTER);
  LONG* none = nullptr;
  EXPECT_EQ(reader->VarType(v, none), E_POINTER);
  VariantClear(&v);
  EXPECT_EQ(V_VT(&out), VT_EMPTY);
}

TEST(VQArrayReader, LivesUnderTheModuleLockAndAggregates) {
  ASSERT_EQ(GetModuleLock().GetLockCount(), 0);
  {
    ComPtr<IVQArrayReader> reader = NewReader();
    EXPECT_EQ(GetModuleLock().GetLockCount(), 1);
    ComPtr<IDispatch> d;
    EXPECT_EQ(reader->QueryInterface(IID_IDispatch, d.PutVoid()), S_OK);
  }
  EXPECT_EQ(GetModuleLock().GetLockCount(), 0);
  void* p = nullptr;
  EXPECT_EQ(CreateVQArrayReader(reinterpret_cast<IUnknown*>(&p), IID_IVQArrayReader, &p),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);
}

// By name, as a script calls it, with the type library registered from the
// copy beside the test.
class ByName : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring path(module);
    path.resize(path.find_last_of(L"\\/") + 1);
    path += L"doZororavivReader.tlb";
    ITypeLib* lib = nullptr;
    ASSERT_EQ(LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib), S_OK);
    ASSERT_EQ(RegisterTypeLib(lib, const_cast<wchar_t*>(path.c_str()), nullptr), S_OK);
    lib->Release();
  }
  static void TearDownTestSuite() {
    UnRegisterTypeLib(LIBID_DOZororavivReader, 1, 0, 0, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
    CTypeInfoCache::ReleaseAll();
  }

  HRESULT Call(IDispatch* d, const wchar_t* name, VARIANT arg, VARIANT* result,
               std::wstring* description = nullptr) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = 0;
    HRESULT hr = d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    DISPPARAMS params{&arg, nullptr, 1, 0};
    EXCEPINFO info{};
    UINT argErr = 0;
    hr = d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, &info,
                   &argErr);
    if (hr == DISP_E_EXCEPTION) hr = info.scode;
    if (description && info.bstrDescription) *description = info.bstrDescription;
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    return hr;
  }
};

TEST_F(ByName, ScriptsReadThroughTheTypeLibrary) {
  ComPtr<IVQArrayReader> reader = NewReader();
  ComPtr<IDispatch> d;
  ASSERT_EQ(reader->QueryInterface(IID_IDispatch, d.PutVoid()), S_OK);
  Singles in(kSamples, 1);
  VARIANT ref;
  VariantInit(&ref);
  V_VT(&ref) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&ref) = &in.v;
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(Call(d.Get(), L"VarType", ref, &out), S_OK);
  EXPECT_EQ(V_VT(&out), VT_I4);
  EXPECT_EQ(V_I4(&out), VT_ARRAY | VT_R4);
  VariantClear(&out);
  ASSERT_EQ(Call(d.Get(), L"bits", ref, &out), S_OK);
  const Items b = Read(out);
  EXPECT_EQ(b.lower, 1);
  ASSERT_EQ(b.items.size(), kSamples.size());
  EXPECT_EQ(V_R8(&b.items[1]), static_cast<double>(BitsOf(kSamples[1])));
  VariantClear(&out);

  // A refusal by name reports the reader's code and no stale error object.
  ICreateErrorInfo* create = nullptr;
  ASSERT_EQ(CreateErrorInfo(&create), S_OK);
  create->SetDescription(const_cast<LPOLESTR>(L"planted"));
  IErrorInfo* planted = nullptr;
  create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&planted));
  create->Release();
  SetErrorInfo(0, planted);
  planted->Release();
  VARIANT number;
  VariantInit(&number);
  V_VT(&number) = VT_I4;
  std::wstring description;
  EXPECT_EQ(Call(d.Get(), L"Values", number, &out, &description), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(description, L"");
}

}  // namespace
