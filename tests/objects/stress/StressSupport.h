// Small helpers the hardening tests share: objects made through the creators,
// sample arrays in variants, a deterministic signal, bit-exact comparison and
// IDispatch calls by name. The type library's registration comes from the
// object tests' TypeLibRegistration.h.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Lcg.h"
#include "ObjectCreators.h"
#include "com/ComPtr.h"
#include "com/ModuleLock.h"
#include "doZororaviv.h"

namespace vqstress {

// One apartment-threaded COM apartment for the calling thread.
class CApartment {
 public:
  CApartment() : result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~CApartment() {
    if (SUCCEEDED(result)) CoUninitialize();
  }
  CApartment(const CApartment&) = delete;
  CApartment& operator=(const CApartment&) = delete;
  HRESULT Result() const { return result; }

 private:
  HRESULT result;
};

template <class I>
ComPtr<I> Make(ObjectCreator creator, REFIID iid) {
  ComPtr<I> object;
  if (FAILED(creator(nullptr, iid, object.PutVoid()))) object.Reset();
  return object;
}

inline ComPtr<IVQAbitraryResampler> MakeResampler() {
  return Make<IVQAbitraryResampler>(CreateVQAbitraryResampler, IID_IVQAbitraryResampler);
}
inline ComPtr<IVQInterpolate> MakeInterpolator() {
  return Make<IVQInterpolate>(CreateVQInterpolate, IID_IVQInterpolate);
}
inline ComPtr<IUpSampler> MakeUpSampler() {
  return Make<IUpSampler>(CreateUpSampler, IID_IUpSampler);
}

// A variant that clears itself.
class CVariant {
 public:
  CVariant() { VariantInit(&v); }
  ~CVariant() { VariantClear(&v); }
  CVariant(const CVariant&) = delete;
  CVariant& operator=(const CVariant&) = delete;
  VARIANT* operator&() { return &v; }
  VARIANT& Get() { return v; }

 private:
  VARIANT v;
};

// A new one-dimensional array of the given element type and bounds.
inline SAFEARRAY* NewArray(VARTYPE type, ULONG count, LONG lowerBound = 0) {
  SAFEARRAYBOUND bound{count, lowerBound};
  return SafeArrayCreate(type, 1, &bound);
}

// Singles in a new VT_R4 array with the given lower bound.
inline SAFEARRAY* SinglesArray(const std::vector<float>& values, LONG lowerBound = 0) {
  SAFEARRAY* array = NewArray(VT_R4, static_cast<ULONG>(values.size()), lowerBound);
  if (!array) return nullptr;
  void* data = nullptr;
  if (SUCCEEDED(SafeArrayAccessData(array, &data))) {
    if (!values.empty()) std::memcpy(data, values.data(), values.size() * sizeof(float));
    SafeArrayUnaccessData(array);
  }
  return array;
}

// The variant holds the array, which the variant's owner destroys.
inline void HoldArray(VARIANT* v, SAFEARRAY* array, VARTYPE elementType = VT_R4) {
  VariantClear(v);
  V_VT(v) = static_cast<VARTYPE>(VT_ARRAY | elementType);
  V_ARRAY(v) = array;
}

// The samples of a VT_ARRAY | VT_R4 result, with its lower bound.
inline std::vector<float> SinglesOf(const VARIANT& v, LONG* lowerBound = nullptr) {
  std::vector<float> out;
  if (V_VT(&v) != (VT_ARRAY | VT_R4) || !V_ARRAY(&v)) return out;
  SAFEARRAY* array = V_ARRAY(&v);
  if (lowerBound) *lowerBound = array->rgsabound[0].lLbound;
  void* data = nullptr;
  if (SUCCEEDED(SafeArrayAccessData(array, &data))) {
    const float* f = static_cast<const float*>(data);
    out.assign(f, f + array->rgsabound[0].cElements);
    SafeArrayUnaccessData(array);
  }
  return out;
}

// A fixed signal: two tones and a little noise from a fixed seed.
inline std::vector<float> TestSignal(size_t n, uint32_t seed = 12345) {
  std::vector<float> s(n);
  vqtest::CLcg lcg(seed);
  for (size_t i = 0; i < n; ++i) {
    const double noise = (static_cast<double>(lcg.Next() >> 8) / 16777216.0 - 0.5) * 0.01;
    const double t = static_cast<double>(i);
    s[i] = static_cast<float>(0.5 * std::sin(t * 0.031) + 0.3 * std::sin(t * 0.47 + 1.0) + noise);
  }
  return s;
}

// Bits of the samples, so that comparisons are exact (NaN included).
inline std::vector<uint32_t> BitsOf(const float* samples, size_t n) {
  std::vector<uint32_t> bits(n);
  if (n) std::memcpy(bits.data(), samples, n * sizeof(float));
  return bits;
}
inline std::vector<uint32_t> BitsOf(const std::vector<float>& samples) {
  return BitsOf(samples.data(), samples.size());
}

// How many times the array is locked (0 once every access has ended).
inline ULONG LocksOf(SAFEARRAY* array) {
  return array ? array->cLocks : 0;
}

// Calls a method by name with arguments in source order, as a script host does.
inline HRESULT CallByName(IDispatch* dispatch, const wchar_t* name, std::vector<VARIANT> args,
                          VARIANT* result, EXCEPINFO* excep = nullptr) {
  LPOLESTR n = const_cast<LPOLESTR>(name);
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr,
                    static_cast<UINT>(reversed.size()), 0};
  UINT argErr = 0;
  EXCEPINFO local{};
  hr = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result,
                        excep ? excep : &local, &argErr);
  if (!excep) {
    SysFreeString(local.bstrSource);
    SysFreeString(local.bstrDescription);
    SysFreeString(local.bstrHelpFile);
  }
  return hr;
}

inline VARIANT Long(LONG value) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_I4;
  V_I4(&v) = value;
  return v;
}

// The method's own code as an IDispatch caller sees it: a failure arrives as
// DISP_E_EXCEPTION with the code in the exception record.
inline HRESULT CodeThroughDispatch(HRESULT invokeResult, const EXCEPINFO& excep) {
  if (invokeResult != DISP_E_EXCEPTION) return invokeResult;
  return excep.scode;
}

}  // namespace vqstress
