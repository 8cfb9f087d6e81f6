// Output buffers of the objects: allocated without throwing, so that a failed
// allocation is a result the object reports, never an exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

// A new array of count singles (contents undefined), or null when the memory
// cannot be had or the size does not fit this platform.
inline std::unique_ptr<float[]> AllocateSamples(int32_t count) noexcept {
  if (count < 0 || static_cast<uint64_t>(count) > SIZE_MAX / sizeof(float)) return nullptr;
  return std::unique_ptr<float[]>(new (std::nothrow) float[count > 0 ? count : 1]);
}
