// Feeds a stream through a stage block by block, each block into a fresh output
// buffer of exactly the size the stage's contract promises, followed by a guard
// zone that must stay untouched.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace StageRunner {

struct Result {
  std::vector<float> output;
  std::vector<int32_t> counts;
};

using DoBlockFn = std::function<int32_t(int32_t, const float*, int32_t*, float*)>;
using CapacityFn = std::function<int32_t(int32_t)>;

inline Result Run(const DoBlockFn& doBlock, const CapacityFn& capacity, const std::vector<float>& x,
                  const std::vector<int>& blocks) {
  constexpr int kGuard = 64;
  constexpr uint32_t kPattern = 0x7FC0DEADu;  // a NaN no stage computes
  float guardValue;
  std::memcpy(&guardValue, &kPattern, sizeof guardValue);
  Result result;
  size_t at = 0;
  for (int n : blocks) {
    const int32_t cap = capacity(n);
    std::vector<float> y(static_cast<size_t>(cap) + kGuard, guardValue);
    int32_t count = -1;
    EXPECT_EQ(doBlock(n, x.data() + at, &count, y.data()), 0) << "block of " << n;
    EXPECT_GE(count, 0);
    EXPECT_LE(count, cap) << "block of " << n;
    for (int g = 0; g < kGuard; ++g)
      EXPECT_EQ(std::memcmp(&y[cap + g], &kPattern, sizeof kPattern), 0) << "wrote past the buffer";
    if (count > 0) result.output.insert(result.output.end(), y.begin(), y.begin() + count);
    result.counts.push_back(count);
    at += n;
  }
  EXPECT_LE(at, x.size());
  return result;
}

inline bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

inline std::vector<double> ToDouble(const std::vector<float>& v) {
  return std::vector<double>(v.begin(), v.end());
}

}  // namespace StageRunner
