/*
 * Checks the 61-tap lowpass stage in both modes: accepted arguments, output counts, status codes
 * and sample values. Block-periodic output is compared with a cyclic convolution and streamed
 * output with a linear one, both using taps that KaiserTaps designs separately. A stage must be
 * initialised before it takes blocks; in streaming mode it then carries 60 past samples from block
 * to block, which is why the way a signal is split must not change the output.
 */
#include "FirCoefficients.h"
#include "LowpassFirFilter.h"
#include "StageReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using StageReference::UniformNoise;

std::vector<float> KaiserTaps(float cutoff) {
  CFirCoefficients c;
  EXPECT_EQ(c.DesignKaiserLowpass(cutoff), 0);
  return std::vector<float>(c.GetTaps(), c.GetTaps() + c.GetNofTaps());
}

TEST(LowpassFirFilter, InitializeArguments) {
  struct Case {
    float cutoff;
    int32_t streaming, reserved, status;
  };
  // The nearest floats outside the range show that the limits 0.3f and 0.6f themselves are
  // accepted and nothing beyond them is.
  const float belowLow = std::nextafter(0.3f, 0.0f);
  const float aboveHigh = std::nextafter(0.6f, 1.0f);
  // NaN needs its own case because it compares false with both limits, so a test for "too low or
  // too high" alone would let it through.
  const Case cases[] = {
      {0.3f, 0, 0, 0},
      {0.3f, 1, 0, 0},
      {0.6f, 1, 0, 0},
      {0.45f, 0, 0, 0},
      {belowLow, 1, 0, -1},
      {aboveHigh, 0, 0, -1},
      {std::numeric_limits<float>::quiet_NaN(), 1, 0, -1},
      {0.45f, 2, 0, -1},
      {0.45f, -1, 0, -1},
      {0.45f, 1, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cutoff << " " << c.streaming << " " << c.reserved);
    CLowpassFirFilter stage;
    EXPECT_EQ(stage.Initialize(c.cutoff, c.streaming, c.reserved), c.status);
    EXPECT_EQ(stage.IsInitialised(), c.status == 0);
    if (c.status == 0) {
      EXPECT_EQ(stage.GetNofTaps(), 61);
      EXPECT_EQ(stage.GetDelay(), 30);
      EXPECT_EQ(stage.IsBlockPeriodic(), c.streaming == 0);
    }
    // Release runs twice, after accepted and refused arguments alike, so it must cope with a stage
    // that holds nothing.
    stage.Release();
    stage.Release();
  }
}

TEST(LowpassFirFilter, CountsAndShortBlocks) {
  CLowpassFirFilter none;
  // The values -7 and 12345 are marks: if they survive a refused call, neither the output nor the
  // count was written.
  std::vector<float> x(200, 1.0f), y(200, -7.0f);
  int32_t count = 12345;
  // Every call on a stage that is not configured answers -3.
  EXPECT_EQ(none.GetMinimumNofInputSamples(10), -3);
  EXPECT_EQ(none.GetMaximumNofOutputSamples(10), -3);
  EXPECT_EQ(none.DoBlock(100, x.data(), &count, y.data()), -3);
  none.Release();

  for (int32_t streaming : {0, 1}) {
    SCOPED_TRACE(streaming);
    std::fill(y.begin(), y.end(), -7.0f);
    count = 12345;
    CLowpassFirFilter stage;
    ASSERT_EQ(stage.Initialize(0.5f, streaming, 0), 0);
    // Streaming needs 60 samples more than the outputs wanted, so 14 outputs take 74; in
    // block-periodic mode the two numbers are equal.
    EXPECT_EQ(stage.GetMinimumNofInputSamples(0), streaming ? 60 : 0);
    EXPECT_EQ(stage.GetMinimumNofInputSamples(14), streaming ? 74 : 14);
    EXPECT_EQ(stage.GetMaximumNofOutputSamples(1024), 1024);
    // 60 samples are refused with nothing written, first block or later.
    EXPECT_EQ(stage.DoBlock(60, x.data(), &count, y.data()), -2);
    EXPECT_EQ(count, 12345);
    EXPECT_EQ(y[0], -7.0f);
    EXPECT_FALSE(stage.IsPrimed());
    // When streaming, the first 61 samples fill the filter once and give 61 - 60 = 1 output. The
    // next block finds 60 samples of history and gives all 61.
    ASSERT_EQ(stage.DoBlock(61, x.data(), &count, y.data()), 0);
    EXPECT_EQ(count, streaming ? 1 : 61);
    ASSERT_EQ(stage.DoBlock(61, x.data(), &count, y.data()), 0);
    EXPECT_EQ(count, 61);
    // The accepted calls have overwritten the mark, so it is set again before the next refusal.
    count = 12345;
    EXPECT_EQ(stage.DoBlock(60, x.data(), &count, y.data()), -2);
    EXPECT_EQ(count, 12345);
    stage.Release();
    EXPECT_EQ(stage.DoBlock(61, x.data(), &count, y.data()), -3);
  }
}

TEST(LowpassFirFilter, BlockPeriodicIsCyclicConvolution) {
  const float cutoff = 0.41f;
  const std::vector<float> h = KaiserTaps(cutoff);
  CLowpassFirFilter stage;
  ASSERT_EQ(stage.Initialize(cutoff, 0, 0), 0);
  const int sizes[] = {61, 62, 100, 257, 1000};
  for (int n : sizes) {
    SCOPED_TRACE(n);
    const std::vector<float> x = UniformNoise(n, 17u + n);
    std::vector<float> y(n);
    int32_t count = 0;
    ASSERT_EQ(stage.DoBlock(n, x.data(), &count, y.data()), 0);
    ASSERT_EQ(count, n);
    // The 30 is the delay: it lines output j up with input j, wrapping at both block ends.
    const std::vector<double> ref = StageReference::CyclicLowpass(h, 30, x);
    for (int j = 0; j < n; ++j) ASSERT_NEAR(y[j], ref[j], 2e-6) << j;
    // Blocks are independent: the same block again gives the same bits.
    std::vector<float> again(n);
    ASSERT_EQ(stage.DoBlock(n, x.data(), &count, again.data()), 0);
    EXPECT_EQ(std::memcmp(y.data(), again.data(), n * sizeof(float)), 0);
  }

  // An impulse at x[0] comes back as the taps, centred on output 0.
  std::vector<float> impulse(100, 0.0f), y(100);
  impulse[0] = 1.0f;
  int32_t count = 0;
  ASSERT_EQ(stage.DoBlock(100, impulse.data(), &count, y.data()), 0);
  // Outputs 0 to 30 hold h[30] to h[60]. The earlier half wraps to the end, so output 70 is h[0]
  // and output 99 is h[29], and 31 to 69 are zero. Equality is exact because a single input of 1
  // only copies taps.
  for (int j = 0; j < 100; ++j) {
    float expected = 0.0f;
    if (j <= 30)
      expected = h[30 + j];
    else if (j >= 70)
      expected = h[30 - (100 - j)];
    EXPECT_EQ(y[j], expected) << j;
  }

  // A constant block stays constant.
  std::vector<float> constant(64, 0.75f);
  ASSERT_EQ(stage.DoBlock(64, constant.data(), &count, y.data()), 0);
  for (int j = 0; j < 64; ++j) EXPECT_NEAR(y[j], 0.75f, 1.5e-6f) << j;
}

// Streams x through a new stage and joins the outputs. Room for n values is enough, since a block
// gives at most as many outputs as inputs; the sizes must add up to x.size().
std::vector<float> RunStream(float cutoff, const std::vector<float>& x,
                             const std::vector<int>& blocks) {
  CLowpassFirFilter stage;
  EXPECT_EQ(stage.Initialize(cutoff, 1, 0), 0);
  std::vector<float> out;
  size_t at = 0;
  for (int n : blocks) {
    std::vector<float> y(n);
    int32_t count = -1;
    EXPECT_EQ(stage.DoBlock(n, x.data() + at, &count, y.data()), 0);
    out.insert(out.end(), y.begin(), y.begin() + count);
    at += n;
  }
  EXPECT_EQ(at, x.size());
  return out;
}

TEST(LowpassFirFilter, StreamingIsLinearConvolutionAndSplitInvariant) {
  const float cutoff = 0.3f;
  const std::vector<float> h = KaiserTaps(cutoff);
  const std::vector<int> whole = {4096};
  // The sizes add up to 4096 and include 61, the shortest block accepted.
  const std::vector<int> irregular = {61, 61, 100, 333, 1024, 64, 511, 73, 61, 1808};
  const std::vector<float> x = UniformNoise(4096, 5u);
  const std::vector<float> big = RunStream(cutoff, x, whole);
  const std::vector<float> split = RunStream(cutoff, x, irregular);
  // Only the first 60 samples of the whole stream give no output, however it is split.
  ASSERT_EQ(big.size(), 4096u - 60u);
  ASSERT_EQ(split.size(), big.size());
  EXPECT_EQ(std::memcmp(big.data(), split.data(), big.size() * sizeof(float)), 0);
  const std::vector<double> ref = StageReference::StreamLowpass(h, x);
  ASSERT_EQ(ref.size(), big.size());
  for (size_t m = 0; m < ref.size(); ++m) ASSERT_NEAR(big[m], ref[m], 2e-6) << m;

  // A first block of 61 yields the one output centred on input 30.
  std::vector<float> impulse(122, 0.0f);
  // Output m is centred on input m + 30, so the impulse meets the centre tap at output 0 and h[31]
  // at output 1. The second value comes from the second block and so depends on the carried
  // history.
  impulse[30] = 1.0f;
  const std::vector<float> two = RunStream(cutoff, impulse, {61, 61});
  ASSERT_EQ(two.size(), 62u);
  EXPECT_EQ(two[0], h[30]);
  EXPECT_EQ(two[1], h[31]);
}

}  // namespace
