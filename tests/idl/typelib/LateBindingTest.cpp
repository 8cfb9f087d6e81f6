// Late binding through the published library: a small object implementing
// IVQAbitraryResampler serves IDispatch from the registered library the way
// the server's objects do, and is driven by name, with arguments as script
// hosts pass them. Also the function table at the offsets the library gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TypeLibFiles.h"
#include "doZororaviv.h"

namespace {

using vqtest::ComOwner;

// Records each call; results are simple functions of the arguments.
class CProbeResampler final : public IVQAbitraryResampler {
 public:
  ~CProbeResampler() {
    if (m_info) m_info->Release();
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDispatch) &&
        !IsEqualIID(riid, IID_IVQAbitraryResampler))
      return E_NOINTERFACE;
    *out = static_cast<IVQAbitraryResampler*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }  // lives on the test's stack

  // IDispatch, from the registered library
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    const HRESULT hr = Info(lcid);
    if (FAILED(hr)) return hr;
    m_info->AddRef();
    *out = m_info;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                          DISPID* ids) override {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    const HRESULT hr = Info(lcid);
    return FAILED(hr) ? hr : m_info->GetIDsOfNames(names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                                   UINT* argErr) override {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    const HRESULT hr = Info(lcid);
    return FAILED(hr) ? hr
                      : m_info->Invoke(static_cast<IVQAbitraryResampler*>(this), id, flags, params,
                                       result, excep, argErr);
  }

  // IVQAbitraryResampler
  HRESULT STDMETHODCALLTYPE Initialize(LONG in, LONG out, LONG maxIn) override {
    Record(L"Initialize", {in, out, maxIn});
    return in > 0 ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE GetMinimumNofInputSamples(LONG required, LONG* value) override {
    Record(L"GetMinimumNofInputSamples", {required});
    if (!value) return E_POINTER;
    *value = required + 1000;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMaximumNofOutputSamples(LONG input, LONG* value) override {
    Record(L"GetMaximumNofOutputSamples", {input});
    if (!value) return E_POINTER;
    *value = input * 2;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DoBlock(VARIANT in, VARIANT* out) override {
    Record(L"DoBlock", {in.vt});
    if (!out) return E_INVALIDARG;
    VariantClear(out);
    return VariantCopyInd(out, &in);
  }
  HRESULT STDMETHODCALLTYPE Reset(LONG* value) override {
    Record(L"Reset", {});
    if (!value) return E_POINTER;
    *value = -7;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE _DoBlock(LONG count, float* in, LONG* outCount, float** out) override {
    Record(L"_DoBlock", {count});
    if (!outCount || !out || count < 0 || count > static_cast<LONG>(kBuffer)) return E_POINTER;
    for (LONG i = 0; i < count; ++i) m_buffer[i] = in[i] * 2.0f;
    *outCount = count;
    *out = m_buffer;
    return S_OK;
  }

  ULONG Refs() const { return m_refs; }
  std::vector<std::wstring> calls;
  std::vector<LONG> lastArgs;
  const float* Buffer() const { return m_buffer; }

 private:
  HRESULT Info(LCID lcid) {
    if (m_info) return S_OK;
    ITypeLib* lib = nullptr;
    HRESULT hr = LoadRegTypeLib(LIBID_DOZororaviv, 1, 0, lcid, &lib);
    if (FAILED(hr)) return hr;
    hr = lib->GetTypeInfoOfGuid(IID_IVQAbitraryResampler, &m_info);
    lib->Release();
    return hr;
  }
  void Record(const wchar_t* name, std::vector<LONG> args) {
    calls.push_back(name);
    lastArgs = std::move(args);
  }

  static constexpr size_t kBuffer = 64;
  ULONG m_refs = 1;
  ITypeInfo* m_info = nullptr;
  float m_buffer[kBuffer] = {};
};

constexpr LCID kScriptLocale = 0x0409;  // what script hosts pass

DISPID IdOf(IDispatch* dispatch, const wchar_t* name, HRESULT* result = nullptr) {
  LPOLESTR n = const_cast<LPOLESTR>(name);
  DISPID id = DISPID_UNKNOWN;
  const HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, &n, 1, kScriptLocale, &id);
  if (result) *result = hr;
  return id;
}

// Calls a method by name with arguments in source order, as a script host does.
HRESULT CallByName(IDispatch* dispatch, const wchar_t* name, std::vector<VARIANT> args,
                   VARIANT* result, EXCEPINFO* excep = nullptr) {
  HRESULT hr = S_OK;
  const DISPID id = IdOf(dispatch, name, &hr);
  if (FAILED(hr)) return hr;
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr,
                    static_cast<UINT>(reversed.size()), 0};
  UINT argErr = 0;
  return dispatch->Invoke(id, IID_NULL, kScriptLocale, DISPATCH_METHOD, &params, result, excep,
                          &argErr);
}

VARIANT Long(LONG v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}

VARIANT Short(SHORT v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I2;
  x.iVal = v;
  return x;
}

VARIANT Double(double v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_R8;
  x.dblVal = v;
  return x;
}

VARIANT ByRef(VARIANT* target) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_BYREF | VT_VARIANT;
  x.pvarVal = target;
  return x;
}

// A one-dimensional array of singles in a variant, owned by the caller.
VARIANT Singles(const std::vector<float>& values) {
  VARIANT x;
  VariantInit(&x);
  SAFEARRAYBOUND bound{static_cast<ULONG>(values.size()), 0};
  SAFEARRAY* array = SafeArrayCreate(VT_R4, 1, &bound);
  float* data = nullptr;
  if (array && SUCCEEDED(SafeArrayAccessData(array, reinterpret_cast<void**>(&data)))) {
    for (size_t i = 0; i < values.size(); ++i) data[i] = values[i];
    SafeArrayUnaccessData(array);
  }
  x.vt = VT_ARRAY | VT_R4;
  x.parray = array;
  return x;
}

std::vector<float> SinglesOf(const VARIANT& v) {
  std::vector<float> out;
  if (v.vt != (VT_ARRAY | VT_R4) || !v.parray) return out;
  float* data = nullptr;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(v.parray, 1, &lower);
  SafeArrayGetUBound(v.parray, 1, &upper);
  if (SUCCEEDED(SafeArrayAccessData(v.parray, reinterpret_cast<void**>(&data)))) {
    out.assign(data, data + (upper - lower + 1));
    SafeArrayUnaccessData(v.parray);
  }
  return out;
}

SYSKIND BuildSyskind() {
  return sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
}

// These tests register and unregister the library in the build's Wine
// prefix. A registration found at the start (the server registered by other
// tests) is put back at the end.
class CRegistrationKeeper : public ::testing::Environment {
 public:
  void SetUp() override {
    BSTR path = nullptr;
    if (SUCCEEDED(QueryPathOfRegTypeLib(LIBID_DOZororaviv, 1, 0, 0, &path)) && path) {
      m_previous.assign(path, SysStringLen(path));
      // The length may count the terminating null.
      while (!m_previous.empty() && m_previous.back() == L'\0') m_previous.pop_back();
    }
    SysFreeString(path);
  }
  void TearDown() override {
    UnRegisterTypeLib(LIBID_DOZororaviv, 1, 0, 0, BuildSyskind());
    if (m_previous.empty()) return;
    ITypeLib* lib = nullptr;
    if (SUCCEEDED(LoadTypeLibEx(m_previous.c_str(), REGKIND_REGISTER, &lib))) lib->Release();
  }

 private:
  std::wstring m_previous;
};
::testing::Environment* const kRegistrationKeeper =
    ::testing::AddGlobalTestEnvironment(new CRegistrationKeeper);

// Without the registration, IDispatch calls fail with the platform's code and
// the function table still works.
TEST(UnregisteredLibrary, IDispatchFailsAndTheFunctionTableWorks) {
  UnRegisterTypeLib(LIBID_DOZororaviv, 1, 0, 0, BuildSyskind());
  ITypeLib* lib = nullptr;
  const HRESULT platform = LoadRegTypeLib(LIBID_DOZororaviv, 1, 0, kScriptLocale, &lib);
  ASSERT_TRUE(FAILED(platform)) << "library still registered";

  CProbeResampler probe;
  HRESULT hr = S_OK;
  IdOf(&probe, L"DoBlock", &hr);
  EXPECT_EQ(platform, hr);
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(platform, CallByName(&probe, L"Reset", {}, &result));
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(platform, probe.Invoke(5, IID_NULL, kScriptLocale, DISPATCH_METHOD, &none, &result,
                                   nullptr, nullptr));
  EXPECT_TRUE(probe.calls.empty());
  LONG value = 0;
  EXPECT_EQ(S_OK, probe.Reset(&value));
  EXPECT_EQ(-7, value);
}

class RegisteredLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::wstring path = vqtest::BesideExecutable(vqtest::kPublishedLibrary);
    ITypeLib* lib = nullptr;
    registerResult = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib);
    if (SUCCEEDED(registerResult)) {
      registerResult = RegisterTypeLib(lib, const_cast<LPOLESTR>(path.c_str()), nullptr);
      lib->Release();
    }
  }
  static void TearDownTestSuite() { UnRegisterTypeLib(LIBID_DOZororaviv, 1, 0, 0, BuildSyskind()); }
  void SetUp() override { ASSERT_EQ(S_OK, registerResult) << "RegisterTypeLib"; }
  void TearDown() override { EXPECT_EQ(1u, probe.Refs()) << "references left by the calls"; }

  static HRESULT registerResult;
  CProbeResampler probe;
};
HRESULT RegisteredLibrary::registerResult = E_FAIL;

TEST_F(RegisteredLibrary, RegistrationPointsAtThePublishedLibrary) {
  vqtest::Bstr path;
  ASSERT_EQ(S_OK, QueryPathOfRegTypeLib(LIBID_DOZororaviv, 1, 0, 0, path.Out()));
  EXPECT_EQ(0, _wcsicmp(vqtest::BesideExecutable(vqtest::kPublishedLibrary).c_str(), path.Get()));
  // Registered under this architecture's target system, where hosts of the
  // same architecture look it up.
  const std::wstring key = L"TypeLib\\" + vqtest::GuidText(LIBID_DOZororaviv) + L"\\1.0\\0\\" +
                           (sizeof(void*) == 8 ? L"win64" : L"win32");
  HKEY opened = nullptr;
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &opened))
      << "no key for this architecture";
  if (opened) RegCloseKey(opened);
  // Loaded through the registration under a script host's locale, it is the
  // library of this architecture.
  ITypeLib* lib = nullptr;
  ASSERT_EQ(S_OK, LoadRegTypeLib(LIBID_DOZororaviv, 1, 0, kScriptLocale, &lib));
  ComOwner<ITypeLib> owner(lib);
  EXPECT_EQ(BuildSyskind(), vqtest::AttrOf(lib).syskind);
  EXPECT_EQ(7u, lib->GetTypeInfoCount());
}

TEST_F(RegisteredLibrary, NamesResolveThroughTheObject) {
  const struct {
    const wchar_t* name;
    DISPID id;
  } cases[] = {{L"Initialize", 1},
               {L"GetMinimumNofInputSamples", 2},
               {L"GetMaximumNofOutputSamples", 3},
               {L"DoBlock", 4},
               {L"reset", 5},
               {L"_DoBlock", 6}};
  for (const auto& c : cases) {
    HRESULT hr = E_FAIL;
    EXPECT_EQ(c.id, IdOf(&probe, c.name, &hr)) << c.name;
    EXPECT_EQ(S_OK, hr) << c.name;
  }
  HRESULT hr = S_OK;
  IdOf(&probe, L"Flush", &hr);
  EXPECT_EQ(DISP_E_UNKNOWNNAME, hr);

  ITypeInfo* info = nullptr;
  ASSERT_EQ(S_OK, probe.GetTypeInfo(0, kScriptLocale, &info));
  ComOwner<ITypeInfo> owner(info);
  EXPECT_EQ(L"IVQAbitraryResampler", vqtest::NameOf(info));
}

// Whole-number arguments arrive as script hosts send them: as 32-bit or
// 16-bit integers, doubles, or by reference to a variable.
TEST_F(RegisteredLibrary, InitializeConvertsItsArguments) {
  VARIANT variable = Long(1024);
  const struct {
    const char* what;
    std::vector<VARIANT> args;
  } cases[] = {
      {"long", {Long(44100), Long(48000), Long(1024)}},
      {"short and double", {Double(44100.0), Long(48000), Short(1024)}},
      {"by reference", {Long(44100), Long(48000), ByRef(&variable)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    probe.calls.clear();
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(S_OK, CallByName(&probe, L"Initialize", c.args, &result));
    ASSERT_EQ(std::vector<std::wstring>{L"Initialize"}, probe.calls);
    EXPECT_EQ((std::vector<LONG>{44100, 48000, 1024}), probe.lastArgs);
    EXPECT_EQ(VT_EMPTY, result.vt);
  }
  // A failure code of the method reaches the caller as the exception's code.
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO excep{};
  EXPECT_EQ(DISP_E_EXCEPTION,
            CallByName(&probe, L"Initialize", {Long(0), Long(48000), Long(1024)}, &result, &excep));
  EXPECT_EQ(E_FAIL, excep.scode);
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrHelpFile);
}

TEST_F(RegisteredLibrary, RetvalMethodsReturnTheirValue) {
  const struct {
    const wchar_t* name;
    std::vector<VARIANT> args;
    LONG expected;
  } cases[] = {
      {L"GetMinimumNofInputSamples", {Long(24)}, 1024},
      {L"GetMaximumNofOutputSamples", {Long(512)}, 1024},
      {L"Reset", {}, -7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    probe.calls.clear();
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(S_OK, CallByName(&probe, c.name, c.args, &result));
    EXPECT_EQ(std::vector<std::wstring>{c.name}, probe.calls);
    EXPECT_EQ(VT_I4, result.vt);
    EXPECT_EQ(c.expected, result.lVal);
  }
}

// VARIANT by value: the array reaches the object intact and the result
// comes back in the caller's variant.
TEST_F(RegisteredLibrary, DoBlockTakesAVariantByValue) {
  const std::vector<float> samples{0.5f, -1.25f, 3.0f, 1e-20f};
  VARIANT array = Singles(samples);
  VARIANT variable = Singles(samples);
  const struct {
    const char* what;
    VARIANT arg;
    VARTYPE seen;  // what the object receives
  } cases[] = {
      {"array by value", array, VT_ARRAY | VT_R4},
      {"variable by reference", ByRef(&variable), VT_BYREF | VT_VARIANT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    probe.calls.clear();
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(S_OK, CallByName(&probe, L"DoBlock", {c.arg}, &result));
    ASSERT_EQ(std::vector<std::wstring>{L"DoBlock"}, probe.calls);
    EXPECT_EQ((std::vector<LONG>{c.seen}), probe.lastArgs);
    EXPECT_EQ(samples, SinglesOf(result));
    VariantClear(&result);
  }
  EXPECT_EQ(samples, SinglesOf(array)) << "the caller's array is untouched";
  VariantClear(&array);
  VariantClear(&variable);
}

// float** has no variant form, so the hidden method cannot be invoked by
// name; the call is refused before the object is reached.
TEST_F(RegisteredLibrary, HiddenDoBlockIsRefusedByInvoke) {
  float in[2] = {1.0f, 2.0f};
  VARIANT pointer;
  VariantInit(&pointer);
  pointer.vt = VT_BYREF | VT_R4;
  pointer.pfltVal = in;
  LONG count = 0;
  VARIANT countOut;
  VariantInit(&countOut);
  countOut.vt = VT_BYREF | VT_I4;
  countOut.plVal = &count;
  float* out = nullptr;
  VARIANT outPointer;
  VariantInit(&outPointer);
  outPointer.vt = VT_BYREF | VT_R4;
  outPointer.pfltVal = reinterpret_cast<float*>(&out);
  VARIANT result;
  VariantInit(&result);
  EXPECT_TRUE(
      FAILED(CallByName(&probe, L"_DoBlock", {Long(2), pointer, countOut, outPointer}, &result)));
  EXPECT_TRUE(probe.calls.empty());
  EXPECT_EQ(nullptr, out);
}

TEST_F(RegisteredLibrary, BadCallsAreRefusedBeforeTheObject) {
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND, probe.Invoke(99, IID_NULL, kScriptLocale, DISPATCH_METHOD, &none,
                                                &result, nullptr, nullptr));
  EXPECT_TRUE(FAILED(CallByName(&probe, L"Initialize", {Long(44100), Long(48000)}, &result)))
      << "missing argument";
  EXPECT_TRUE(FAILED(CallByName(&probe, L"Reset", {Long(1)}, &result))) << "extra argument";
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(L"many");
  EXPECT_TRUE(FAILED(CallByName(&probe, L"GetMinimumNofInputSamples", {text}, &result)))
      << "not a number";
  VariantClear(&text);
  EXPECT_TRUE(probe.calls.empty());
}

// The library's function-table offsets match the compiled interface: each
// method called at its oVft with its parameter types lands in the right slot,
// pointers and VARIANTs included.
TEST_F(RegisteredLibrary, FunctionTableOffsetsReachTheRightMethods) {
  ITypeInfo* dispatchView = nullptr;
  ASSERT_EQ(S_OK, probe.GetTypeInfo(0, kScriptLocale, &dispatchView));
  ComOwner<ITypeInfo> dispatchOwner(dispatchView);
  ComOwner<ITypeInfo> half = vqtest::RefOfImpl(dispatchView, static_cast<UINT>(-1));
  ASSERT_TRUE(half);

  const float in[3] = {1.5f, -2.0f, 0.25f};
  LONG minimum = 0, maximum = 0, reset = 0, count = 0;
  float* out = nullptr;
  VARIANT block = Singles({4.0f, 5.0f});
  VARIANT blockResult;
  VariantInit(&blockResult);

  auto arg = [](VARTYPE vt) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
  };
  // Arguments per method, in the library's parameter order.
  std::vector<std::vector<VARIANT>> args(6);
  args[0] = {Long(8000), Long(16000), Long(256)};
  args[1] = {Long(5), arg(VT_BYREF | VT_I4)};
  args[1][1].plVal = &minimum;
  args[2] = {Long(6), arg(VT_BYREF | VT_I4)};
  args[2][1].plVal = &maximum;
  args[3] = {block, arg(VT_BYREF | VT_VARIANT)};
  args[3][1].pvarVal = &blockResult;
  args[4] = {arg(VT_BYREF | VT_I4)};
  args[4][0].plVal = &reset;
  args[5] = {Long(3), arg(VT_BYREF | VT_R4), arg(VT_BYREF | VT_I4), arg(VT_BYREF | VT_R4)};
  args[5][1].pfltVal = const_cast<float*>(in);
  args[5][2].plVal = &count;
  args[5][3].byref = &out;
  const std::vector<LONG> recorded[6] = {{8000, 16000, 256}, {5}, {6}, {VT_ARRAY | VT_R4}, {}, {3}};
  const wchar_t* names[6] = {L"Initialize",
                             L"GetMinimumNofInputSamples",
                             L"GetMaximumNofOutputSamples",
                             L"DoBlock",
                             L"Reset",
                             L"_DoBlock"};

  for (UINT i = 0; i < 6; ++i) {
    SCOPED_TRACE(names[i]);
    FUNCDESC* func = nullptr;
    ASSERT_EQ(S_OK, half->GetFuncDesc(i, &func));
    ASSERT_EQ(args[i].size(), static_cast<size_t>(func->cParams));
    std::vector<VARTYPE> types;
    std::vector<VARIANTARG*> pointers;
    for (VARIANT& a : args[i]) {
      // DispCallFunc passes a VT_VARIANT argument by value, anything else as
      // its own value (a pointer for VT_BYREF).
      types.push_back(a.vt == (VT_ARRAY | VT_R4) ? static_cast<VARTYPE>(VT_VARIANT) : a.vt);
      pointers.push_back(&a);
    }
    VARIANT hr;
    VariantInit(&hr);
    probe.calls.clear();
    ASSERT_EQ(S_OK, DispCallFunc(static_cast<IVQAbitraryResampler*>(&probe), func->oVft, CC_STDCALL,
                                 VT_ERROR, func->cParams, types.data(), pointers.data(), &hr));
    half->ReleaseFuncDesc(func);
    EXPECT_EQ(VT_ERROR, hr.vt);
    EXPECT_EQ(S_OK, hr.scode);
    EXPECT_EQ(std::vector<std::wstring>{names[i]}, probe.calls);
    EXPECT_EQ(recorded[i], probe.lastArgs);
  }
  EXPECT_EQ(3, count);
  ASSERT_EQ(probe.Buffer(), out);
  EXPECT_EQ(3.0f, out[0]);
  EXPECT_EQ(-4.0f, out[1]);
  EXPECT_EQ(0.5f, out[2]);
  EXPECT_EQ((std::vector<float>{4.0f, 5.0f}), SinglesOf(blockResult));
  EXPECT_EQ(1005, minimum);
  EXPECT_EQ(12, maximum);
  EXPECT_EQ(-7, reset);
  VariantClear(&block);
  VariantClear(&blockResult);
}

}  // namespace
