// The input step that the three DoBlock methods share: an argument variant
// to a block of singles.
//
// A variant holds an array when its type carries VT_ARRAY (by value or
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
