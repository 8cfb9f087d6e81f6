#include "VQArrayReader.h"

#include <cstdint>
#include <cstring>

#include "AutomationCalls.h"
#include "ComBarrier.h"
#include "SafeArrayData.h"

namespace {

// The variant a script's argument stands for.
const VARIANT& Deref(const VARIANT& v) {
  const VARIANT* p = &v;
  for (int depth = 0; depth < 4 && V_VT(p) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(p); ++depth)
    p = V_VARIANTREF(p);
  return *p;
}

// The array of singles a variant holds, by value or by reference; null for
// anything else.
SAFEARRAY* SinglesOf(const VARIANT& v) {
  SAFEARRAY* psa = nullptr;
  if (V_VT(&v) == (VT_ARRAY | VT_R4))
    psa = V_ARRAY(&v);
  else if (V_VT(&v) == (VT_ARRAY | VT_R4 | VT_BYREF) && V_ARRAYREF(&v))
    psa = *V_ARRAYREF(&v);
  if (!psa || SafeArrayGetDim(psa) != 1 || SafeArrayGetElemsize(psa) != sizeof(float))
    return nullptr;
  VARTYPE vt = VT_EMPTY;
  if (FAILED(SafeArrayGetVartype(psa, &vt)) || vt != VT_R4) return nullptr;
  return psa;
}

}  // namespace

const InterfaceEntry* CVQArrayReader::InterfaceTable() noexcept {
  using D = CVQArrayReader;
  static const InterfaceEntry table[] = {
      Implements<D, IVQArrayReader>(IID_IVQArrayReader),
      Implements<D, IVQArrayReader>(IID_IDispatch),
      {nullptr, nullptr},
  };
  return table;
}

HRESULT CVQArrayReader::Convert(const VARIANT& samples, Form form, VARIANT* out) {
  if (!out) return E_POINTER;
  VariantInit(out);
  SAFEARRAY* in = SinglesOf(Deref(samples));
  if (!in) return DISP_E_TYPEMISMATCH;
  SAFEARRAYBOUND bound{in->rgsabound[0].cElements, in->rgsabound[0].lLbound};
  SAFEARRAY* result = GetAutomationCalls().createArray(VT_VARIANT, 1, &bound);
  if (!result) return E_OUTOFMEMORY;
  CSafeArrayData from, to;
  HRESULT hr = from.Access(in);
  if (SUCCEEDED(hr)) hr = to.Access(result);
  if (SUCCEEDED(hr)) {
    const auto* values = static_cast<const float*>(from.Data());
    auto* items = static_cast<VARIANT*>(to.Data());
    for (ULONG i = 0; i < bound.cElements; ++i) {
      V_VT(&items[i]) = VT_R8;
      if (form == Form::Values) {
        V_R8(&items[i]) = values[i];
      } else {
        uint32_t bits;
        std::memcpy(&bits, &values[i], sizeof bits);
        V_R8(&items[i]) = static_cast<double>(bits);
      }
    }
  }
  from.Unaccess();
  to.Unaccess();
  if (FAILED(hr)) {
    GetAutomationCalls().destroyArray(result);
    return hr;
  }
  V_VT(out) = VT_ARRAY | VT_VARIANT;
  V_ARRAY(out) = result;
  return S_OK;
}

STDMETHODIMP CVQArrayReader::Values(VARIANT Samples, VARIANT* pValues) noexcept {
  return ComMethod([&] { return Convert(Samples, Form::Values, pValues); });
}

STDMETHODIMP CVQArrayReader::Bits(VARIANT Samples, VARIANT* pBits) noexcept {
  return ComMethod([&] { return Convert(Samples, Form::Bits, pBits); });
}

STDMETHODIMP CVQArrayReader::VarType(VARIANT Value, LONG* pType) noexcept {
  return ComMethod([&]() -> HRESULT {
    if (!pType) return E_POINTER;
    *pType = V_VT(&Deref(Value));
    return S_OK;
  });
}

HRESULT CreateVQArrayReader(IUnknown* pUnkOuter, REFIID riid, void** ppv) noexcept {
  return CreateComObject<CVQArrayReader>(pUnkOuter, riid, ppv);
}
