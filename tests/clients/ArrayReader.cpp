#include "ArrayReader.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

LONG liveObjects = 0;

enum : DISPID { kVarType = 1, kValues = 2, kBits = 3 };

struct Method {
  const wchar_t* name;
  DISPID id;
};
constexpr Method kMethods[] = {{L"VarType", kVarType}, {L"Values", kValues}, {L"Bits", kBits}};

// The variant an argument stands for: script engines pass variables as
// VT_BYREF | VT_VARIANT references.
const VARIANT& Deref(const VARIANT& v) {
  const VARIANT* p = &v;
  for (int depth = 0; depth < 4 && V_VT(p) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(p); ++depth)
    p = V_VARIANTREF(p);
  return *p;
}

}  // namespace

CArrayReader::CArrayReader() noexcept {
  InterlockedIncrement(&liveObjects);
}
CArrayReader::~CArrayReader() {
  InterlockedDecrement(&liveObjects);
}

LONG CArrayReader::LiveObjects() noexcept {
  return liveObjects;
}

HRESULT CArrayReader::Create(REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  CArrayReader* object = new (std::nothrow) CArrayReader;
  if (!object) return E_OUTOFMEMORY;
  const HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

STDMETHODIMP CArrayReader::QueryInterface(REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CArrayReader::AddRef() noexcept {
  return InterlockedIncrement(&refs);
}

STDMETHODIMP_(ULONG) CArrayReader::Release() noexcept {
  const LONG n = InterlockedDecrement(&refs);
  if (n == 0) delete this;
  return n;
}

STDMETHODIMP CArrayReader::GetTypeInfoCount(UINT* pctinfo) noexcept {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}

STDMETHODIMP CArrayReader::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) noexcept {
  if (ppTInfo) *ppTInfo = nullptr;
  return DISP_E_BADINDEX;
}

STDMETHODIMP CArrayReader::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                         DISPID* ids) noexcept {
  if (!names || !ids) return E_POINTER;
  HRESULT hr = S_OK;
  for (UINT i = 0; i < count; ++i) {
    ids[i] = DISPID_UNKNOWN;
    if (i == 0 && names[0]) {
      for (const Method& m : kMethods)
        if (_wcsicmp(names[0], m.name) == 0) ids[0] = m.id;
    }
    if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

LONG CArrayReader::TypeOf(const VARIANT& in) noexcept {
  return V_VT(&Deref(in));
}

HRESULT CArrayReader::Convert(const VARIANT& arg, Form form, VARIANT* out) noexcept {
  if (!out) return E_POINTER;
  const VARIANT& v = Deref(arg);
  SAFEARRAY* in = nullptr;
  if (V_VT(&v) == (VT_ARRAY | VT_R4))
    in = V_ARRAY(&v);
  else if (V_VT(&v) == (VT_ARRAY | VT_R4 | VT_BYREF) && V_ARRAYREF(&v))
    in = *V_ARRAYREF(&v);
  if (!in || SafeArrayGetDim(in) != 1 || SafeArrayGetElemsize(in) != sizeof(float))
    return DISP_E_TYPEMISMATCH;

  LONG lower = 0, upper = -1;
  if (FAILED(SafeArrayGetLBound(in, 1, &lower)) || FAILED(SafeArrayGetUBound(in, 1, &upper)))
    return DISP_E_TYPEMISMATCH;
  SAFEARRAYBOUND bound;
  bound.lLbound = lower;
  bound.cElements = static_cast<ULONG>(upper - lower + 1);
  SAFEARRAY* result = SafeArrayCreate(VT_VARIANT, 1, &bound);
  if (!result) return E_OUTOFMEMORY;

  float* samples = nullptr;
  VARIANT* items = nullptr;
  HRESULT hr = SafeArrayAccessData(in, reinterpret_cast<void**>(&samples));
  if (SUCCEEDED(hr)) {
    hr = SafeArrayAccessData(result, reinterpret_cast<void**>(&items));
    if (SUCCEEDED(hr)) {
      for (ULONG i = 0; i < bound.cElements; ++i) {
        V_VT(&items[i]) = VT_R8;
        if (form == Form::Values) {
          V_R8(&items[i]) = samples[i];
        } else {
          uint32_t bits;
          std::memcpy(&bits, &samples[i], sizeof bits);
          V_R8(&items[i]) = static_cast<double>(bits);
        }
      }
      SafeArrayUnaccessData(result);
    }
    SafeArrayUnaccessData(in);
  }
  if (FAILED(hr)) {
    SafeArrayDestroy(result);
    return hr;
  }
  VariantInit(out);
  V_VT(out) = VT_ARRAY | VT_VARIANT;
  V_ARRAY(out) = result;
  return S_OK;
}

STDMETHODIMP CArrayReader::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                  VARIANT* result, EXCEPINFO*, UINT* argErr) noexcept {
  if (id != kVarType && id != kValues && id != kBits) return DISP_E_MEMBERNOTFOUND;
  if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
  if (!params || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
  if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
  const VARIANT& arg = params->rgvarg[0];
  VARIANT value;
  VariantInit(&value);
  HRESULT hr;
  if (id == kVarType) {
    V_VT(&value) = VT_I4;
    V_I4(&value) = TypeOf(arg);
    hr = S_OK;
  } else {
    hr = Convert(arg, id == kValues ? Form::Values : Form::Bits, &value);
    if (hr == DISP_E_TYPEMISMATCH && argErr) *argErr = 0;
  }
  if (FAILED(hr)) return hr;
  if (result) {
    VariantClear(result);
    *result = value;
  } else {
    VariantClear(&value);
  }
  return S_OK;
}
