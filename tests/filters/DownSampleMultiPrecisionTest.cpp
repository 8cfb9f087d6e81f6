/*
 * Checks the halving of the sample rate against double-precision references, with each block taken
 * as one period of a cyclic signal and with one signal streamed across blocks. RunDecimator
 * configures a new stage, feeds it the blocks and returns the output with the count of each block.
 * The streaming tests depend on what the stage carries between calls: past input and, at times,
 * one sample waiting for its partner.
 */
#include "DownSampleMultiPrecision.h"
#include "FirCoefficients.h"
#include "StageReference.h"
#include "StageRunner.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using StageRunner::Run;

std::vector<double> FixedTaps() {
  CFirCoefficients c;
  EXPECT_EQ(c.LoadFixedLowpass(), 0);
  return std::vector<double>(c.GetTaps(), c.GetTaps() + c.GetNofTaps());
}

// The capacity rounds up because a streaming block of 51 can give 26 outputs when a waiting sample
// completes a pair.
StageRunner::Result RunDecimator(int32_t streaming, const std::vector<float>& x,
                                 const std::vector<int>& blocks) {
  CDownSampleMultiPrecision stage;
  EXPECT_EQ(stage.Initialize(streaming, 0), 0);
  return Run([&](int32_t n, const float* in, int32_t* c,
                 float* out) { return stage.DoBlock(n, in, c, out); },
             [](int32_t n) { return (n + 1) / 2; }, x, blocks);
}

int Total(const std::vector<int>& blocks) {
  int total = 0;
  for (int n : blocks) total += n;
  return total;
}

TEST(DownSampleMultiPrecision, OutputCounts) {
  struct Case {
    int32_t streaming;
    std::vector<int> blocks;
    std::vector<int32_t> counts;
  };
  // When streaming, the total after N samples is (N - 49) / 2 rounded down, and a block's count is
  // the growth of that total: 51, 102 and 153 samples give totals of 1, 26 and 52, hence counts of
  // 1, 25 and 26. Block-periodic counts are (n + 1) / 2, so 51 gives 26.
  const Case cases[] = {
      {0, {50, 51, 64, 99}, {25, 26, 32, 50}}, {1, {50, 50, 50}, {0, 25, 25}},
      {1, {51, 51, 51}, {1, 25, 26}},          {1, {124, 124, 124}, {37, 62, 62}},
      {1, {99, 51, 50, 53}, {25, 25, 25, 27}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "streaming " << c.streaming << ", first block " << c.blocks[0]);
    const std::vector<float> x = StageReference::UniformNoise(Total(c.blocks), 3u);
    EXPECT_EQ(RunDecimator(c.streaming, x, c.blocks).counts, c.counts);
  }
}

TEST(DownSampleMultiPrecision, BlockPeriodicIsCyclicDecimation) {
  const std::vector<double> h = FixedTaps();
  for (int n : {50, 51, 64, 99, 256, 1001}) {
    SCOPED_TRACE(n);
    std::vector<float> x = StageReference::UniformNoise(n, 40u + n);
    // The block goes in twice, so history kept from the first pass would show as a difference in
    // the second half of the output.
    std::vector<float> twice = x;
    twice.insert(twice.end(), x.begin(), x.end());
    const StageRunner::Result r = RunDecimator(0, twice, {n, n});
    const std::vector<double> ref = StageReference::CyclicDecimate(h, StageRunner::ToDouble(x));
    ASSERT_EQ(r.output.size(), 2 * ref.size());
    for (size_t m = 0; m < ref.size(); ++m) {
      ASSERT_NEAR(r.output[m], ref[m], 2e-6) << m;
      ASSERT_EQ(r.output[m], r.output[ref.size() + m]) << "blocks must be independent";
    }
  }
  // The taps sum to one and the block wraps round, so even the outputs at its edges must keep the
  // constant.
  std::vector<float> constant(77, -0.3f);
  const StageRunner::Result r = RunDecimator(0, constant, {77});
  for (float v : r.output) EXPECT_NEAR(v, -0.3f, 1e-6f);
}

TEST(DownSampleMultiPrecision, StreamingMatchesReferenceWhateverTheBlocks) {
  const std::vector<double> h = FixedTaps();
  const std::vector<std::vector<int>> splits = {
      {50, 51, 52, 53, 100, 333, 1024, 57, 511, 65, 71, 50},
      {51, 50, 50, 51, 77, 1000, 849, 63, 64, 50, 53, 59},
      {2417},
  };
  const std::vector<float> x = StageReference::UniformNoise(2417, 11u);
  const std::vector<double> ref = StageReference::StreamDecimate(h, StageRunner::ToDouble(x));
  std::vector<float> first;
  for (const std::vector<int>& blocks : splits) {
    // A split with another total would run past the end of x or leave samples unused.
    ASSERT_EQ(Total(blocks), 2417);
    const StageRunner::Result r = RunDecimator(1, x, blocks);
    // One sample may still wait for its partner.
    ASSERT_EQ(r.output.size(), ref.size());
    for (size_t m = 0; m < ref.size(); ++m) ASSERT_NEAR(r.output[m], ref[m], 2e-6) << m;
    if (first.empty()) first = r.output;
    EXPECT_TRUE(StageRunner::SameBits(first, r.output));
  }
}

TEST(DownSampleMultiPrecision, RestartAndReinitializeDropTheWaitingSample) {
  // A first block of 50 leaves one sample waiting for its pair; a new stream
  // must not pair it with its first sample.
  const std::vector<float> x = StageReference::UniformNoise(300, 8u);
  CDownSampleMultiPrecision fresh;
  ASSERT_EQ(fresh.Initialize(1, 0), 0);
  std::vector<float> expected(150);
  int32_t count = 0;
  ASSERT_EQ(fresh.DoBlock(300, x.data(), &count, expected.data()), 0);
  ASSERT_EQ(count, 125);
  for (bool reinitialize : {false, true}) {
    SCOPED_TRACE(reinitialize ? "Initialize" : "Restart");
    CDownSampleMultiPrecision stage;
    ASSERT_EQ(stage.Initialize(1, 0), 0);
    std::vector<float> y(150);
    // This block comes from elsewhere in x, so a leftover sample would alter the first pair of the
    // next stream.
    ASSERT_EQ(stage.DoBlock(50, x.data() + 100, &count, y.data()), 0);
    EXPECT_EQ(count, 0);
    if (reinitialize)
      ASSERT_EQ(stage.Initialize(1, 0), 0);
    else
      stage.Restart();
    ASSERT_EQ(stage.DoBlock(300, x.data(), &count, y.data()), 0);
    EXPECT_EQ(count, 125);
    EXPECT_TRUE(StageRunner::SameBits(y, expected));
  }
}

}  // namespace
