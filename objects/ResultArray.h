// The result step that the three DoBlock methods share: singles to a new
// VT_ARRAY | VT_R4 array in the caller's variant.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>

#include "com/SafeArrayData.h"

// A new result array of singles, destroyed unless it reaches the caller.
class CResultArray {
 public:
  CResultArray() noexcept = default;
  ~CResultArray();
  CResultArray(const CResultArray&) = delete;
  CResultArray& operator=(const CResultArray&) = delete;

  // Creates and accesses a VT_R4 array with the bound record {count, lowerBound}.
  // A creation that returns no array fails at the access with E_INVALIDARG.
  HRESULT Create(ULONG count, LONG lowerBound) noexcept;
  float* Data() const noexcept { return static_cast<float*>(access.Data()); }
  void Unaccess() noexcept { access.Unaccess(); }
  // Unaccesses, then stores the array in *pResult (its earlier content
  // cleared, a failure of that ignored). A null pResult gives E_INVALIDARG.
  HRESULT StoreIn(VARIANT* pResult) noexcept;

 private:
  SAFEARRAY* array = nullptr;
  CSafeArrayData access;
};

// The result step for samples already computed: a new array {count, 1}
// holding them, stored in *pResult.
HRESULT StoreSamples(const float* samples, int32_t count, VARIANT* pResult) noexcept;
