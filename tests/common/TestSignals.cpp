#include "TestSignals.h"

#include <cstddef>

#include "Lcg.h"

namespace vqtest {

std::vector<float> SmoothNoise(int n, uint32_t seed) {
  std::vector<float> v(n);
  float y1 = 0.0f, y2 = 0.0f;
  CLcg lcg(seed);
  for (int i = 0; i < n; ++i) {
    const float x = lcg.NextCentred();
    y1 = y1 + 0.05f * (x - y1);
    y2 = y2 + 0.05f * (y1 - y2);
    v[i] = 4.0f * y2;
  }
  return v;
}

std::vector<float> GridNoise(int n, uint32_t seed) {
  std::vector<float> v(n);
  CLcg lcg(seed);
  for (int i = 0; i < n; ++i)
    v[i] = static_cast<float>(lcg.NextBelow(2001u)) * 0.001f - 1.0f + 0.0005f;
  return v;
}

std::vector<float> UniformNoise(int count, uint32_t seed) {
  std::vector<float> x(count);
  uint64_t state = 0x9E3779B97F4A7C15ull ^ seed;
  for (int i = 0; i < count; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const uint32_t bits = static_cast<uint32_t>(state >> 40);  // 24 bits
    x[i] = static_cast<float>(bits) * (2.0f / 16777216.0f) - 1.0f;
  }
  return x;
}

std::vector<float> WhiteNoise(int64_t count, uint32_t seed, float amplitude) {
  std::vector<float> x(static_cast<size_t>(count > 0 ? count : 0));
  CLcg lcg(seed);
  for (float& v : x) v = amplitude * lcg.NextSigned();
  return x;
}

}  // namespace vqtest
