// The front end on its own: the plan for a pair of rates, the instants its
// stages' delays add up to, a restart in place and the blocks it refuses.
#include "ResampleFrontEnd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Status.h"
#include "TestSignals.h"
#include "nspDispatch.h"

namespace {

namespace S = VQStatus;

struct PlanCase {
  int32_t in, out;
  bool frontEnd;
  int32_t up, down;
  float workingCutoff, rateFactor;
  double instantOf100;  // engine-input instant of kernel-stage instant 100
};

TEST(FrontEndPlan, StagesCutoffsAndInstants) {
  const PlanCase cases[] = {
      // No chain: the lowpass stage's 30 samples.
      {48000, 32000, true, 0, 0, 0.53333336f, 1.0f, 130.0},
      // One interpolator: (t + 30) / 2 + 12.
      {44100, 48000, true, 1, 0, 0.43537414f, 2.0f, 77.0},
      // Two decimators: 4 (t + 30) + 25 * 3.
      {48000, 8000, true, 0, 2, 0.53333336f, 0.25f, 595.0},
      // Three interpolators: (t + 30) / 8 + 24 (1 - 1/8).
      {8000, 48000, true, 3, 0, 0.6f, 8.0f, 37.25},
      // No front end: the kernel reads the input itself.
      {44100, 48000, false, 0, 0, 0.43537414f * 2.0f, 1.0f, 100.0},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << " to " << c.out);
    const CResampleFrontEnd::Plan plan = CResampleFrontEnd::MakePlan(c.in, c.out, c.frontEnd, true);
    EXPECT_EQ(plan.useLowpass, c.frontEnd);
    EXPECT_EQ(plan.useChain, c.up + c.down > 0);
    EXPECT_EQ(plan.nofUpStages, c.up);
    EXPECT_EQ(plan.nofDownStages, c.down);
    EXPECT_EQ(plan.workingCutoff, c.workingCutoff);
    EXPECT_EQ(plan.rateFactor, c.rateFactor);
    CResampleFrontEnd frontEnd;
    ASSERT_EQ(frontEnd.Build(plan, 1024), S::kOk);
    EXPECT_EQ(frontEnd.IsActive(), c.frontEnd);
    EXPECT_EQ(frontEnd.ToInputInstant(100.0), c.instantOf100);
  }
}

// The kernel-stage blocks a front end gives for a list of input blocks.
std::vector<float> PassAll(CResampleFrontEnd& frontEnd, const std::vector<float>& x,
                           const std::vector<int>& blocks) {
  std::vector<float> all;
  size_t at = 0;
  for (int n : blocks) {
    const float* block = nullptr;
    int32_t count = -1;
    EXPECT_EQ(frontEnd.Pass(n, x.data() + at, &block, &count), S::kOk) << n;
    if (count > 0) all.insert(all.end(), block, block + count);
    at += n;
  }
  return all;
}

TEST(FrontEndRestart, NextBlockStartsAFreshStream) {
  const std::vector<float> x = vqtest::UniformNoise(3000, 12u);
  for (int32_t out : {48000, 8000, 32000}) {
    SCOPED_TRACE(out);
    const CResampleFrontEnd::Plan plan = CResampleFrontEnd::MakePlan(44100, out, true, true);
    CResampleFrontEnd fresh, used;
    ASSERT_EQ(fresh.Build(plan, 1024), S::kOk);
    ASSERT_EQ(used.Build(plan, 1024), S::kOk);
    const std::vector<float> expected = PassAll(fresh, x, {1000, 1000});
    PassAll(used, x, {777, 301});
    used.Restart();
    const std::vector<float> again = PassAll(used, x, {1000, 1000});
    ASSERT_EQ(again.size(), expected.size());
    EXPECT_EQ(std::memcmp(again.data(), expected.data(), sizeof(float) * again.size()), 0);
  }
}

TEST(FrontEndBlocks, TooLongNegativeAndTooShortAreRefused) {
  const CResampleFrontEnd::Plan plan = CResampleFrontEnd::MakePlan(44100, 48000, true, true);
  CResampleFrontEnd frontEnd;
  ASSERT_EQ(frontEnd.Build(plan, 500), S::kOk);
  const std::vector<float> x(501, 0.25f);
  const float* block = nullptr;
  int32_t count = 0;
  EXPECT_EQ(frontEnd.Pass(501, x.data(), &block, &count), S::kBlockRejected);
  EXPECT_EQ(frontEnd.Pass(-1, x.data(), &block, &count), S::kBlockRejected);
  // 49 samples are too short for the interpolator: its -4 reaches the engine as -2.
  EXPECT_EQ(frontEnd.Pass(49, x.data(), &block, &count), S::kBlockRejected);
  EXPECT_EQ(frontEnd.Pass(500, x.data(), &block, &count), S::kOk);
  EXPECT_EQ(count, 2 * (500 - 25) - 60);
}

TEST(FrontEndBuild, FailureKeepsNoStageButThePlan) {
  const CResampleFrontEnd::Plan plan = CResampleFrontEnd::MakePlan(8000, 48000, true, true);
  const int baseline = nspLiveAllocations();
  int failures = 0;
  for (int k = 0; k < 100; ++k) {
    CResampleFrontEnd frontEnd;
    nspFailAllocationAfter(k);
    const int32_t status = frontEnd.Build(plan, 1024);
    nspFailAllocationAfter(-1);
    if (status == S::kOk) break;
    ++failures;
    EXPECT_EQ(status, S::kBuildFailed);
    EXPECT_EQ(nspLiveAllocations(), baseline) << k;
    EXPECT_EQ(frontEnd.GetPlan().nofUpStages, 3);
    const float one = 1.0f;
    const float* block = nullptr;
    int32_t count = 0;
    EXPECT_EQ(frontEnd.Pass(1, &one, &block, &count), S::kBlockRejected);
  }
  EXPECT_GT(failures, 3);
}

}  // namespace
