// The results the script clients must reach through the server, computed
// here with the core itself: the same tone, block lengths and calls as
// ScriptClient.js and ScriptClient.vbs, and the same checksum. The committed
// values in expected-results.txt are what the clients are checked against
// under Wine; this test keeps them equal to what the engine gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ResampleEngine.h"
#include "UpSampleMultiPrecision.h"

namespace {

constexpr int32_t kLength = 12000;
constexpr int32_t kBlocks[] = {1024, 700, 333, 1000, 511};

// Exact in binary: the scripts compute the same doubles, rounded to single
// precision by the server.
float Tone(int32_t i) {
  const double x = static_cast<double>((i * 23) % 1024) / 1024.0;
  return static_cast<float>(x < 0.5 ? 8.0 * x * (0.5 - x) : -8.0 * (x - 0.5) * (1.0 - x));
}

std::vector<float> ToneBlock(int32_t first, int32_t count) {
  std::vector<float> v(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) v[static_cast<size_t>(i)] = Tone(first + i);
  return v;
}

// Block lengths in the order the scripts use them.
std::vector<int32_t> BlockLengths() {
  std::vector<int32_t> lengths;
  for (int32_t at = 0, b = 0; at < kLength; ++b) {
    const int32_t n = std::min(kBlocks[b % 5], kLength - at);
    lengths.push_back(n);
    at += n;
  }
  return lengths;
}

struct Checksum {
  uint32_t a = 1, b = 0;
  int64_t count = 0;
  void Add(const float* samples, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      uint32_t bits;
      std::memcpy(&bits, &samples[i], sizeof bits);
      for (uint32_t half : {bits & 0xFFFFu, bits >> 16}) {
        a = (a + half) % 65521u;
        b = (b + a) % 65521u;
      }
    }
    count += n;
  }
  uint64_t Value() const { return uint64_t{b} * 65536u + a; }
};

TEST(ScriptClientReference, ResamplerStreamMatchesCommittedResult) {
  CResampleEngine engine;
  ASSERT_EQ(engine.Initialize(44100, 48000, 3, 0, 1024), 0);
  std::vector<float> out(static_cast<size_t>(engine.GetMaximumNofOutputSamples(1024)));
  Checksum sum;
  int32_t at = 0;
  for (int32_t n : BlockLengths()) {
    const std::vector<float> block = ToneBlock(at, n);
    int32_t count = -1;
    ASSERT_EQ(engine.DoBlock(n, block.data(), &count, out.data()), 0);
    sum.Add(out.data(), count);
    at += n;
  }
  int32_t count = -1;
  ASSERT_EQ(engine.DoBlock(0, nullptr, &count, out.data()), 0);
  sum.Add(out.data(), count);
  EXPECT_EQ(sum.count, VQ_EXPECT_RESAMPLER_COUNT);
  EXPECT_EQ(sum.Value(), VQ_EXPECT_RESAMPLER_CHECKSUM);
}

// The interpolator object's DoBlock: every position evaluated, 0.0 out of
// reach; the scripts add one position past each block's end so that its tail
// is carried into the next, and drop that 0.0.
TEST(ScriptClientReference, InterpolatorStreamMatchesCommittedResult) {
  CResampleEngine engine;
  Checksum sum;
  double t = 0.0;
  int32_t at = 0;
  for (int32_t n : BlockLengths()) {
    const std::vector<float> block = ToneBlock(at, n);
    std::vector<float> values;
    for (; t < n - 7; t += 0.75) {
      float coefficients[CResampleEngine::kTaps];
      int32_t first = 0;
      engine.GetCoefficients(static_cast<float>(t), &first, coefficients);
      const float* window = nullptr;
      ASSERT_NE(engine.GetInputWindow(block.data(), n, first, &window), 0) << "position " << t;
      values.push_back(engine.DotProduct(coefficients, window));
    }
    float coefficients[CResampleEngine::kTaps];
    int32_t first = 0;
    engine.GetCoefficients(static_cast<float>(n), &first, coefficients);
    const float* window = nullptr;
    ASSERT_EQ(engine.GetInputWindow(block.data(), n, first, &window), 0);
    sum.Add(values.data(), static_cast<int32_t>(values.size()));
    t -= n;
    at += n;
  }
  EXPECT_EQ(sum.count, VQ_EXPECT_INTERPOLATOR_COUNT);
  EXPECT_EQ(sum.Value(), VQ_EXPECT_INTERPOLATOR_CHECKSUM);
}

TEST(ScriptClientReference, UpSamplerStreamMatchesCommittedResult) {
  CUpSampleMultiPrecision stage;
  ASSERT_EQ(stage.Initialize(1, 0), 0);
  ASSERT_EQ(stage.GetNofTaps(), 49);
  Checksum sum;
  int32_t at = 0;
  for (int32_t n : BlockLengths()) {
    const std::vector<float> block = ToneBlock(at, n);
    std::vector<float> out(2 * static_cast<size_t>(n));
    int32_t count = -1;
    ASSERT_EQ(stage.DoBlock(n, block.data(), &count, out.data()), 0);
    sum.Add(out.data(), count);
    at += n;
  }
  EXPECT_EQ(sum.count, VQ_EXPECT_UPSAMPLER_COUNT);
  EXPECT_EQ(sum.Value(), VQ_EXPECT_UPSAMPLER_CHECKSUM);
}

}  // namespace
