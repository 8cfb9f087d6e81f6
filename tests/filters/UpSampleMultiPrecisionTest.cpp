/*
 * Tests the doubling stage for output counts, restart and values in both modes. Block-periodic
 * blocks are compared with a cyclic reference and must not influence each other; streaming output
 * is compared with a whole-stream reference and must have the same bits however the input is
 * split. The two RunInterpolator overloads serve a caller's stage, whose history goes on, and a
 * fresh one.
 */
#include "FirCoefficients.h"
#include "StageReference.h"
#include "StageRunner.h"
#include "UpSampleMultiPrecision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using StageRunner::Run;

// The interpolator's taps: the fixed set doubled in single precision.
std::vector<double> DoubledTaps() {
  CFirCoefficients c;
  EXPECT_EQ(c.LoadFixedLowpass(), 0);
  std::vector<double> g(c.GetNofTaps());
  for (int i = 0; i < c.GetNofTaps(); ++i) g[i] = c.GetTaps()[i] * 2.0f;
  return g;
}

StageRunner::Result RunInterpolator(CUpSampleMultiPrecision& stage, const std::vector<float>& x,
                                    const std::vector<int>& blocks) {
  // The capacity is exactly 2n, so the guard zone in Run catches even one output too many.
  return Run([&](int32_t n, const float* in, int32_t* c,
                 float* out) { return stage.DoBlock(n, in, c, out); },
             [](int32_t n) { return 2 * n; }, x, blocks);
}

StageRunner::Result RunInterpolator(int32_t streaming, const std::vector<float>& x,
                                    const std::vector<int>& blocks) {
  CUpSampleMultiPrecision stage;
  EXPECT_EQ(stage.Initialize(streaming, 0), 0);
  EXPECT_EQ(stage.GetDelay(), 12);
  return RunInterpolator(stage, x, blocks);
}

TEST(UpSampleMultiPrecision, OutputCountsAndRestart) {
  const std::vector<float> x = StageReference::UniformNoise(1000, 2u);
  EXPECT_EQ(RunInterpolator(0, x, {50, 51, 200}).counts, (std::vector<int32_t>{100, 102, 400}));
  CUpSampleMultiPrecision stage;
  ASSERT_EQ(stage.Initialize(1, 0), 0);
  // A stream of n samples has 2 * (n - 25) outputs, so the first 50 give 50 and later blocks give
  // two for each input.
  EXPECT_EQ(RunInterpolator(stage, x, {50, 50, 77}).counts, (std::vector<int32_t>{50, 100, 154}));
  // A further Initialize starts a new stream with the same bits as a fresh stage.
  ASSERT_EQ(stage.Initialize(1, 0), 0);
  const StageRunner::Result again = RunInterpolator(stage, x, {50, 120});
  EXPECT_EQ(again.counts, (std::vector<int32_t>{50, 240}));
  EXPECT_TRUE(StageRunner::SameBits(again.output, RunInterpolator(1, x, {50, 120}).output));
}

TEST(UpSampleMultiPrecision, BlockPeriodicIsCyclicInterpolation) {
  const std::vector<double> g = DoubledTaps();
  for (int n : {50, 51, 64, 257}) {
    SCOPED_TRACE(n);
    std::vector<float> x = StageReference::UniformNoise(n, 70u + n);
    // Feeding the same block twice would expose any history kept between blocks.
    std::vector<float> twice = x;
    twice.insert(twice.end(), x.begin(), x.end());
    const StageRunner::Result r = RunInterpolator(0, twice, {n, n});
    const std::vector<double> ref = StageReference::CyclicInterpolate(g, StageRunner::ToDouble(x));
    ASSERT_EQ(r.output.size(), 2 * ref.size());
    for (size_t s = 0; s < ref.size(); ++s) {
      ASSERT_NEAR(r.output[s], ref[s], 4e-6) << s;
      ASSERT_EQ(r.output[s], r.output[ref.size() + s]) << "blocks must be independent";
    }
  }
  // Each phase of the doubled taps has unit gain to within 4e-6.
  std::vector<float> constant(60, 1.0f);
  const StageRunner::Result r = RunInterpolator(0, constant, {60});
  for (size_t s = 0; s < r.output.size(); ++s) EXPECT_NEAR(r.output[s], 1.0f, 4e-6f) << s;
  // Neighbouring outputs use taps of opposite parity, whose sums differ slightly, so a constant
  // input does not come out perfectly constant.
  EXPECT_NE(r.output[0], r.output[1]);
}

TEST(UpSampleMultiPrecision, StreamingMatchesReferenceWhateverTheBlocks) {
  const std::vector<double> g = DoubledTaps();
  const std::vector<std::vector<int>> splits = {
      {50, 51, 52, 100, 333, 64, 57, 511, 50, 70},
      {1338},
      {400, 50, 888},
  };
  const std::vector<float> x = StageReference::UniformNoise(1338, 13u);
  // Every split adds up to 1338 samples, so one reference of 2 * (1338 - 25) = 2626 outputs serves
  // them all.
  const std::vector<double> ref = StageReference::StreamInterpolate(g, StageRunner::ToDouble(x));
  std::vector<float> first;
  for (const std::vector<int>& blocks : splits) {
    const StageRunner::Result r = RunInterpolator(1, x, blocks);
    ASSERT_EQ(r.output.size(), ref.size());
    for (size_t s = 0; s < ref.size(); ++s) ASSERT_NEAR(r.output[s], ref[s], 4e-6) << s;
    // The first split supplies the bits that the later ones must repeat.
    if (first.empty()) first = r.output;
    EXPECT_TRUE(StageRunner::SameBits(first, r.output));
  }
}

}  // namespace
