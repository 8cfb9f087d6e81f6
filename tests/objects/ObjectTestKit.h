// Shared by the object tests: creation through the factory functions, owned
// arrays and variants, a fixture that checks the module lock comes back to
// zero, and a table of automation calls that can be made to fail.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "ObjectCreators.h"
#include "TestSignals.h"
#include "com/AutomationCalls.h"
#include "com/ComPtr.h"
#include "com/ModuleLock.h"
#include "doZororaviv.h"

namespace object_test {

// The tests run in a single-threaded apartment, as the objects' hosts do.
class ComApartment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  }
  void TearDown() override { CoUninitialize(); }
};
inline ::testing::Environment* const kComApartment =
    ::testing::AddGlobalTestEnvironment(new ComApartment);

// Every test ends with no object alive: each live object holds one lock.
class ObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetModuleLock().GetLockCount(), 0) << "an earlier test leaked";
  }
  void TearDown() override {
    EXPECT_EQ(GetModuleLock().GetLockCount(), 0) << "an object outlived its test";
  }
};

template <class I>
ComPtr<I> Create(ObjectCreator creator, REFIID iid) {
  ComPtr<I> p;
  EXPECT_EQ(creator(nullptr, iid, p.PutVoid()), S_OK);
  return p;
}

inline ComPtr<IVQAbitraryResampler> NewResampler() {
  return Create<IVQAbitraryResampler>(CreateVQAbitraryResampler, IID_IVQAbitraryResampler);
}
inline ComPtr<IVQInterpolate> NewInterpolator() {
  return Create<IVQInterpolate>(CreateVQInterpolate, IID_IVQInterpolate);
}
inline ComPtr<IUpSampler> NewUpSampler() {
  return Create<IUpSampler>(CreateUpSampler, IID_IUpSampler);
}

// A one-dimensional SAFEARRAY the test owns.
class TestArray {
 public:
  TestArray(VARTYPE vt, ULONG count, LONG lower = 0) : type(vt) {
    SAFEARRAYBOUND b{count, lower};
    psa = SafeArrayCreate(vt, 1, &b);
    EXPECT_NE(psa, nullptr);
  }
  TestArray(VARTYPE vt, std::vector<SAFEARRAYBOUND> bounds) : type(vt) {
    psa = SafeArrayCreate(vt, static_cast<UINT>(bounds.size()), bounds.data());
    EXPECT_NE(psa, nullptr);
  }
  explicit TestArray(const std::vector<float>& v, LONG lower = 0)
      : TestArray(VT_R4, static_cast<ULONG>(v.size()), lower) {
    if (!v.empty()) std::memcpy(psa->pvData, v.data(), 4 * v.size());
  }
  ~TestArray() {
    if (psa) {
      EXPECT_EQ(psa->cLocks, 0u) << "the object left the caller's array locked";
      psa->cLocks = 0;
      SafeArrayDestroy(psa);
    }
  }
  TestArray(const TestArray&) = delete;
  TestArray& operator=(const TestArray&) = delete;

  template <class T>
  T* Data() const {
    return static_cast<T*>(psa->pvData);
  }
  SAFEARRAY* Get() const { return psa; }
  ULONG Locks() const { return psa->cLocks; }

  // The argument variant that holds the array (not owning it).
  VARIANT ByValue() const {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_ARRAY | type;
    V_ARRAY(&v) = psa;
    return v;
  }
  // The variant type the array is passed under (VT_ARRAY added).
  void PassAs(VARTYPE vt) { type = vt; }
  VARIANT ByRef() {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_ARRAY | VT_BYREF | type;
    V_ARRAYREF(&v) = &psa;
    return v;
  }

 private:
  VARTYPE type;
  SAFEARRAY* psa = nullptr;
};

// An array of variants holding singles, the way script hosts pass arrays.
inline std::vector<VARIANT> VariantsOf(const std::vector<float>& v) {
  std::vector<VARIANT> out(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    VariantInit(&out[i]);
    V_VT(&out[i]) = VT_R4;
    V_R4(&out[i]) = v[i];
  }
  return out;
}

// A result variant the test owns.
class Result {
 public:
  Result() { VariantInit(&v); }
  ~Result() { VariantClear(&v); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  VARIANT* Put() { return &v; }
  const VARIANT& Get() const { return v; }
  VARTYPE Type() const { return V_VT(&v); }

  // The array's samples; fails the test unless the variant holds a
  // one-dimensional VT_R4 array.
  std::vector<float> Samples() const {
    std::vector<float> out;
    EXPECT_EQ(V_VT(&v), VT_ARRAY | VT_R4);
    if (V_VT(&v) != (VT_ARRAY | VT_R4) || !V_ARRAY(&v)) return out;
    const SAFEARRAY* psa = V_ARRAY(&v);
    EXPECT_EQ(psa->cDims, 1u);
    EXPECT_EQ(psa->cLocks, 0u);
    out.resize(psa->rgsabound[0].cElements);
    if (!out.empty()) std::memcpy(out.data(), psa->pvData, 4 * out.size());
    return out;
  }
  LONG LowerBound() const {
    return V_VT(&v) & VT_ARRAY && V_ARRAY(&v) ? V_ARRAY(&v)->rgsabound[0].lLbound : -99;
  }

 private:
  VARIANT v;
};

using vqtest::SmoothNoise;
// Uniform samples in [-1, 1), never zero, so that a sample read from zeroed
// history cannot pass for one of them.
inline std::vector<float> RandomBlock(int n, uint32_t seed) {
  return vqtest::GridNoise(n, seed);
}

inline std::vector<float> Ramp(int n, float start = 0.0f, float step = 1.0f) {
  std::vector<float> v(n);
  for (int i = 0; i < n; ++i) v[i] = start + step * static_cast<float>(i);
  return v;
}

// Replaces entries of the automation call table for one scope; the
// replacements count what they see so that tests can tell whether result
// arrays were destroyed or reached the caller.
class ScopedAutomationCalls {
 public:
  ScopedAutomationCalls() : saved(GetAutomationCalls()) {
    State() = CallState{};
    AutomationCalls& calls = GetAutomationCalls();
    calls.createArray = &CountingCreate;
    calls.destroyArray = &CountingDestroy;
    calls.clearVariant = &CountingClear;
  }
  ~ScopedAutomationCalls() { GetAutomationCalls() = saved; }
  ScopedAutomationCalls(const ScopedAutomationCalls&) = delete;
  ScopedAutomationCalls& operator=(const ScopedAutomationCalls&) = delete;

  // The next creation returns no array.
  void FailCreation() { State().failCreation = true; }
  // Accesses of arrays fail with the given code from the n-th on (0: the next).
  void FailAccessFrom(int n, HRESULT code) {
    State().accessFailFrom = n;
    State().accessCode = code;
    GetAutomationCalls().accessData = &CountingAccess;
  }
  // Clearing the caller's earlier result fails (after releasing it).
  void FailClear() { State().clearFails = true; }

  int Created() const { return static_cast<int>(State().created.size()); }
  // Arrays the object created and destroyed itself.
  int Destroyed() const { return State().destroyed; }
  // Variants the object cleared, and the arrays they held.
  int Clears() const { return State().clears; }
  bool ClearedArray(SAFEARRAY* psa) const { return State().clearedArrays.count(psa) != 0; }

 private:
  struct CallState {
    bool failCreation = false;
    int accessFailFrom = -1;
    int accesses = 0;
    HRESULT accessCode = S_OK;
    std::set<SAFEARRAY*> created;
    int destroyed = 0;
    int clears = 0;
    std::set<SAFEARRAY*> clearedArrays;
    bool clearFails = false;
  };
  static CallState& State() {
    static CallState s;
    return s;
  }
  static SAFEARRAY* WINAPI CountingCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* b) {
    if (State().failCreation) {
      State().failCreation = false;
      return nullptr;
    }
    SAFEARRAY* psa = SafeArrayCreate(vt, dims, b);
    if (psa) State().created.insert(psa);
    return psa;
  }
  static HRESULT WINAPI CountingDestroy(SAFEARRAY* psa) {
    if (State().created.count(psa)) ++State().destroyed;
    return SafeArrayDestroy(psa);
  }
  static HRESULT WINAPI CountingAccess(SAFEARRAY* psa, void** pp) {
    if (State().accessFailFrom >= 0 && State().accesses++ >= State().accessFailFrom) {
      *pp = nullptr;
      return State().accessCode;
    }
    return SafeArrayAccessData(psa, pp);
  }
  static HRESULT WINAPI CountingClear(VARIANTARG* v) {
    ++State().clears;
    if (v && (V_VT(v) & VT_ARRAY) && !(V_VT(v) & VT_BYREF))
      State().clearedArrays.insert(V_ARRAY(v));
    const HRESULT hr = VariantClear(v);
    return State().clearFails ? E_UNEXPECTED : hr;
  }

  AutomationCalls saved;
};

// An error object as another component leaves it on the thread.
inline void PlantErrorObject() {
  ICreateErrorInfo* create = nullptr;
  ASSERT_EQ(CreateErrorInfo(&create), S_OK);
  create->SetDescription(const_cast<LPOLESTR>(L"planted by another component"));
  IErrorInfo* info = nullptr;
  ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
  create->Release();
  ASSERT_EQ(SetErrorInfo(0, info), S_OK);
  info->Release();
}

// S_FALSE when the thread holds no error object (and takes it if it does).
inline HRESULT TakeErrorObject() {
  IErrorInfo* info = nullptr;
  const HRESULT hr = GetErrorInfo(0, &info);
  if (info) info->Release();
  return hr;
}

// Float bits, for exact comparisons that also tell -0 from 0 and NaNs apart.
inline std::vector<uint32_t> Bits(const float* p, size_t n) {
  std::vector<uint32_t> out(n);
  if (n) std::memcpy(out.data(), p, 4 * n);
  return out;
}
inline std::vector<uint32_t> Bits(const std::vector<float>& v) {
  return Bits(v.data(), v.size());
}

}  // namespace object_test
