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

// A digest folded block by block, from kFnvBasis or the start value a
// recorded digest was made with.
class CDigest {
 public:
  explicit CDigest(uint64_t start = kFnvBasis) : value(start) {}

  void AddSamples(const float* samples, std::size_t count) {
    value = Fnv1a(value, samples, sizeof(float) * count);
  }
  // The block's count (four bytes), then its samples.
  void AddBlock(const float* samples, int32_t count) {
    value = Fnv1a(value, &count, sizeof count);
    if (count > 0) AddSamples(samples, static_cast<std::size_t>(count));
  }
  uint64_t Value() const { return value; }

 private:
  uint64_t value;
};

}  // namespace vqtest
