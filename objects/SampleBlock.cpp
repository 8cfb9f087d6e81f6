#include "SampleBlock.h"

#include <cstring>
#include <limits>
#include <new>

namespace {

// Bytes per element of the array element types we read, 0 for the others.
ULONG ElementSize(VARTYPE type) noexcept {
  switch (type) {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2: return 2;
    case VT_R4:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT: return 4;
    case VT_R8:
    case VT_I8:
    case VT_UI8: return 8;
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

template <class T>
T Load(const void* p) noexcept {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// One number of the given type at p as a single; false for a non-number.
bool ToSingle(VARTYPE type, const void* p, float* out) noexcept {
  switch (type) {
    case VT_R4: *out = Load<float>(p); return true;
    case VT_R8: *out = static_cast<float>(Load<double>(p)); return true;
    case VT_I1: *out = static_cast<float>(Load<signed char>(p)); return true;
    case VT_UI1: *out = static_cast<float>(Load<unsigned char>(p)); return true;
    case VT_I2: *out = static_cast<float>(Load<int16_t>(p)); return true;
    case VT_UI2: *out = static_cast<float>(Load<uint16_t>(p)); return true;
    case VT_I4:
    case VT_INT: *out = static_cast<float>(Load<int32_t>(p)); return true;
    case VT_UI4:
    case VT_UINT: *out = static_cast<float>(Load<uint32_t>(p)); return true;
    case VT_I8: *out = static_cast<float>(Load<int64_t>(p)); return true;
    case VT_UI8: *out = static_cast<float>(Load<uint64_t>(p)); return true;
    default: return false;
  }
}

// A variant element holding a number (by value or by one reference).
bool VariantToSingle(const VARIANT& v, float* out) noexcept {
  const VARTYPE type = V_VT(&v);
  if (type & VT_ARRAY) return false;
  if (type & VT_BYREF) {
    const VARTYPE base = type & VT_TYPEMASK;
    if (base == VT_VARIANT || !V_BYREF(&v)) return false;
    switch (base) {
      case VT_CY: return SUCCEEDED(VarR4FromCy(*V_CYREF(&v), out));
      case VT_DECIMAL: return SUCCEEDED(VarR4FromDec(const_cast<DECIMAL*>(V_DECIMALREF(&v)), out));
      default: return ToSingle(base, V_BYREF(&v), out);
    }
  }
  switch (type) {
    case VT_CY: return SUCCEEDED(VarR4FromCy(V_CY(&v), out));
    case VT_DECIMAL: return SUCCEEDED(VarR4FromDec(const_cast<DECIMAL*>(&V_DECIMAL(&v)), out));
    case VT_R4: *out = V_R4(&v); return true;
    case VT_R8: *out = static_cast<float>(V_R8(&v)); return true;
    case VT_I1: *out = static_cast<float>(V_I1(&v)); return true;
    case VT_UI1: *out = static_cast<float>(V_UI1(&v)); return true;
    case VT_I2: *out = static_cast<float>(V_I2(&v)); return true;
    case VT_UI2: *out = static_cast<float>(V_UI2(&v)); return true;
    case VT_I4: *out = static_cast<float>(V_I4(&v)); return true;
    case VT_UI4: *out = static_cast<float>(V_UI4(&v)); return true;
    case VT_INT: *out = static_cast<float>(V_INT(&v)); return true;
    case VT_UINT: *out = static_cast<float>(V_UINT(&v)); return true;
    case VT_I8: *out = static_cast<float>(V_I8(&v)); return true;
    case VT_UI8: *out = static_cast<float>(V_UI8(&v)); return true;
    default: return false;
  }
}

}  // namespace

HRESULT CSampleBlock::Take(const VARIANT& argument) noexcept {
  Release();
  SAFEARRAY* psa = nullptr;
  const VARTYPE vt = V_VT(&argument);
  if (vt & VT_ARRAY) {
    if (vt & VT_BYREF) {
      psa = V_ARRAYREF(&argument) ? *V_ARRAYREF(&argument) : nullptr;
    } else {
      psa = V_ARRAY(&argument);
    }
  }
  HRESULT hr = access.Access(psa);  // no array: E_INVALIDARG from the platform
  if (FAILED(hr)) return hr;

  const VARTYPE type = vt & VT_TYPEMASK;
  VARTYPE declared = VT_EMPTY;
  if (psa->cDims != 1 ||
      psa->rgsabound[0].cElements > static_cast<ULONG>(std::numeric_limits<int32_t>::max())) {
    hr = E_INVALIDARG;
  } else if (ElementSize(type) == 0 || psa->cbElements != ElementSize(type) ||
             (SUCCEEDED(SafeArrayGetVartype(psa, &declared)) && declared != type)) {
    hr = DISP_E_TYPEMISMATCH;
  } else if (psa->rgsabound[0].cElements != 0 && !access.Data()) {
    hr = E_INVALIDARG;
  }
  if (FAILED(hr)) {
    Release();
    return hr;
  }

  bound = psa->rgsabound[0];
  count = static_cast<int32_t>(bound.cElements);
  if (type == VT_R4) {
    data = static_cast<const float*>(access.Data());
    return S_OK;
  }
  hr = Convert(type, access.Data());
  if (FAILED(hr)) Release();
  return hr;
}

HRESULT CSampleBlock::Convert(VARTYPE type, const void* elements) noexcept {
  try {
    converted.resize(static_cast<size_t>(count));
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  const auto* bytes = static_cast<const unsigned char*>(elements);
  const size_t size = ElementSize(type);
  for (int32_t k = 0; k < count; ++k) {
    const void* p = bytes + static_cast<size_t>(k) * size;
    const bool ok = type == VT_VARIANT
                        ? VariantToSingle(*static_cast<const VARIANT*>(p), &converted[k])
                        : ToSingle(type, p, &converted[k]);
    if (!ok) return DISP_E_TYPEMISMATCH;
  }
  data = converted.data();
  return S_OK;
}

void CSampleBlock::Release() noexcept {
  access.Unaccess();
  data = nullptr;
  count = 0;
  bound = SAFEARRAYBOUND{0, 0};
}
