// FNV-1a over bytes, the digest the determinism tests compare with recorded
// values. The bytes are those in memory: the platforms we build for are all
// little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vqtest {

constexpr uint64_t kFnvBasis = 14695981039346656037ull;

inline uint64_t Fnv1a(uint64_t hash, const void* data, std::size_t bytes) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < bytes; ++i) {
    hash ^= p[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace vqtest
