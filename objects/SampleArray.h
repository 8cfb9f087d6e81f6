// Sample blocks in variants: the input step (an argument variant to a block of
// singles) and the result step (singles to a new VT_ARRAY | VT_R4 array in the
// caller's variant) that the three DoBlock methods share.
//
// Input: a variant holds an array when its type carries VT_ARRAY (by value or
// VT_BYREF); VT_BYREF | VT_VARIANT is not followed. The array must have one
// dimension. VT_R4 elements are read in place; VT_R8, the integer types and
// VT_VARIANT elements holding numbers are converted into a block of singles;
// anything else is refused with DISP_E_TYPEMISMATCH before anything is
// processed. Nothing is read beyond the array's data.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <vector>

#include "com/SafeArrayData.h"

class CSampleBlock {
 public:
  CSampleBlock() noexcept = default;
  CSampleBlock(const CSampleBlock&) = delete;
  CSampleBlock& operator=(const CSampleBlock&) = delete;

  // Accesses the array the variant holds: E_INVALIDARG when it holds none,
  // the access's code when that fails, E_INVALIDARG for other than one
  // dimension or a count beyond 32 bits, DISP_E_TYPEMISMATCH for elements that
  // are not numbers, E_OUTOFMEMORY when a conversion cannot get memory.
  HRESULT Take(const VARIANT& argument) noexcept;
  // Ends the access; also done on destruction.
  void Release() noexcept;

  const float* Data() const noexcept { return data; }
  int32_t Count() const noexcept { return count; }
  // The argument array's first bound record (its length and lower bound).
  SAFEARRAYBOUND FirstBound() const noexcept { return bound; }

 private:
  HRESULT Convert(VARTYPE type, const void* elements) noexcept;

  CSafeArrayData access;
  std::vector<float> converted;
  const float* data = nullptr;
  int32_t count = 0;
  SAFEARRAYBOUND bound{0, 0};
};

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
