// Test signals from fixed-seed integer generators and float + and * only, so
// the input bits are the same on every platform.
#pragma once

#include <cstdint>
#include <vector>

namespace vqtest {

// Smooth noise: uniform noise through two one-pole lowpasses, amplitude about 1.
inline std::vector<float> SmoothNoise(int n, uint32_t seed) {
  std::vector<float> v(n);
  float y1 = 0.0f, y2 = 0.0f;
  uint32_t state = seed;
  for (int i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    const float x =
        static_cast<float>(static_cast<int32_t>(state >> 8) - (1 << 23)) * (1.0f / 8388608.0f);
    y1 = y1 + 0.05f * (x - y1);
    y2 = y2 + 0.05f * (y1 - y2);
    v[i] = 4.0f * y2;
  }
  return v;
}

// Uniform samples on a grid of 0.001 in [-1, 1), never zero.
inline std::vector<float> GridNoise(int n, uint32_t seed) {
  std::vector<float> v(n);
  uint32_t state = seed;
  for (int i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    v[i] = static_cast<float>((state >> 8) % 2001u) * 0.001f - 1.0f + 0.0005f;
  }
  return v;
}

// Uniform samples of 24 bits in [-1, 1).
inline std::vector<float> UniformNoise(int count, uint32_t seed) {
  std::vector<float> x(count);
  uint64_t state = 0x9E3779B97F4A7C15ull ^ seed;
  for (int i = 0; i < count; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const uint32_t bits = static_cast<uint32_t>(state >> 40);  // 24 bits
    x[i] = static_cast<float>(bits) * (2.0f / 16777216.0f) - 1.0f;
  }
  return x;
}

}  // namespace vqtest
