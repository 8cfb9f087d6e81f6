// Test signals from fixed-seed integer generators and float + and * only, so
// the input bits are the same on every platform.
#pragma once

#include <cstdint>
#include <vector>

namespace vqtest {

// Smooth noise: uniform noise (CLcg::NextCentred) through two one-pole
// lowpasses, amplitude about 1.
std::vector<float> SmoothNoise(int n, uint32_t seed);

// Uniform samples on a grid of 0.001 in [-1, 1), never zero.
std::vector<float> GridNoise(int n, uint32_t seed);

// Uniform samples of 24 bits in [-1, 1), from a 64-bit generator of its own.
std::vector<float> UniformNoise(int count, uint32_t seed);

// Every state of CLcg whole as a signed fraction (CLcg::NextSigned), times
// amplitude.
std::vector<float> WhiteNoise(int64_t count, uint32_t seed, float amplitude);

}  // namespace vqtest
